import { defineConfig } from "vitest/config";

// The build output is embedded in the executable (Brotli-compressed) and served from memory on
// the application's own scheme; the native build passes --outDir.
export default defineConfig({
  esbuild: { jsx: "automatic" },
  build: {
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "node",
    globals: true,
  },
});
