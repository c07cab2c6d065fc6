import { describe, expect, it } from "vitest";
import { thumbSize } from "./thumb";

describe("thumbSize", () => {
  it.each([
    [1000, 500, 320, 160],
    [200, 900, 200, 900],
    [321, 1, 320, 1],
    [320, 240, 320, 240],
    [3840, 2160, 320, 180],
    [641, 3, 320, 1], // 1.4977 rounds to 1
    [1280, 2, 320, 1], // 0.5 rounds up
    [5000, 1, 320, 1], // never below one pixel
  ])("%i×%i → %i×%i", (w, h, tw, th) => {
    expect(thumbSize(w, h)).toEqual({ width: tw, height: th });
  });
});
