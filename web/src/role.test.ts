import { describe, expect, it } from "vitest";
import { pageRole } from "./role";

describe("pageRole", () => {
  it.each([
    ["", { kind: "main" }],
    ["?foo=1", { kind: "main" }],
    ["?overlay=0&id=1", { kind: "main" }],
    ["?countdown=3", { kind: "countdown", seconds: 3 }],
    ["?countdown=", { kind: "countdown", seconds: 0 }],
    ["?countdown=2&overlay=1", { kind: "countdown", seconds: 2 }],
    ["?overlay=1&id=0", { kind: "overlay", id: "0", coords: false }],
    ["?overlay=1&id=12&coords=1", { kind: "overlay", id: "12", coords: true }],
  ])("%s", (search, role) => {
    expect(pageRole(search)).toEqual(role);
  });
});
