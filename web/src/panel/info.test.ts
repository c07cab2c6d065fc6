import { describe, expect, it } from "vitest";
import { rgbText, sameFolder } from "./info";

describe("Info tab rules", () => {
  it.each([
    ["#ff3b30", "rgb(255, 59, 48)"],
    ["#00FF0a", "rgb(0, 255, 10)"],
    ["#fff", null],
    ["red", null],
  ])("%s reads %s", (hex, rgb) => {
    expect(rgbText(hex)).toBe(rgb);
  });

  it.each([
    ["/home/ana/Proyecto/", "/home/ana/proyecto", true],
    ["/home/ana/Proyecto//", "/home/ana/Proyecto", true],
    ["/home/ana/Proyecto", "/home/ana/Proyecto/sub", false],
  ])("%s and %s are the same folder: %s", (a, b, same) => {
    expect(sameFolder(a, b)).toBe(same);
  });
});
