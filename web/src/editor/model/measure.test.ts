import type { MeasureBoxMark, MeasureLineMark } from "../annotations/types";
import { labelTextColour } from "./colour";
import { estimateLabelWidth, measureLabel, measureText } from "./measure";

const line = (len: number, unit: "px" | "pt", scale: number): MeasureLineMark => ({
  id: "m",
  type: "measureLine",
  x1: 10,
  y1: 10,
  x2: 10 + len,
  y2: 10,
  color: "#ff3b30",
  width: 2,
  size: 20,
  unit,
  scale,
});

describe("measure values", () => {
  it.each<[number, "px" | "pt", number, string]>([
    [300, "pt", 1.5, "200 pt"],
    [300, "pt", 1.25, "240 pt"],
    [301, "pt", 2, "150.5 pt"],
    [300, "px", 1.5, "300 px"],
    [300.5, "px", 1, "301 px"],
    [300, "pt", 0, "300 pt"],
    [100, "pt", 3, "33.3 pt"],
  ])("%d pixels in %s at scale %d read %s", (len, unit, scale, text) => {
    expect(measureText(line(len, unit, scale))).toBe(text);
  });

  it("an absent unit is pixels", () => {
    const { unit: _u, ...rest } = line(42, "px", 2);
    expect(measureText(rest as MeasureLineMark)).toBe("42 px");
  });

  it("a box reads width × height", () => {
    const box: MeasureBoxMark = { id: "b", type: "measureBox", x: 0, y: 0, w: 150, h: 75, color: "#000000", width: 2, size: 10, unit: "pt", scale: 1.5 };
    expect(measureText(box)).toBe("100 \u00d7 50 pt");
  });
});

describe("measure labels", () => {
  const image = { width: 400, height: 300 };

  it("estimates width from fixed shares per character", () => {
    expect(estimateLabelWidth("10 \u00d7 2.5", 10)).toBeCloseTo(10 * (0.56 * 4 + 0.28 * 3 + 0.62), 10);
  });

  it("sits on the midpoint of a line, sized from the font", () => {
    const l = measureLabel(line(100, "px", 1), image);
    expect(l.text).toBe("100 px");
    expect(l.cx).toBe(60);
    // Centred on y = 10 the label would stick out at the top: pushed down to its half height.
    expect(l.cy).toBe(18.5);
    expect(l.w).toBeCloseTo(20 * (0.56 * 5 + 0.28) + 18, 10);
    expect(l.h).toBeCloseTo(37, 10);
    expect(l.radius).toBe(10);
  });

  it("is kept inside the image at the right and bottom edges", () => {
    const m: MeasureBoxMark = { id: "b", type: "measureBox", x: 350, y: 250, w: 50, h: 50, color: "#000000", width: 2, size: 20, unit: "px", scale: 1 };
    const l = measureLabel(m, image);
    expect(l.x + l.w).toBeCloseTo(400, 10);
    expect(l.y + l.h).toBeCloseTo(300, 10);
    expect(l.x).toBeGreaterThanOrEqual(0);
  });

  it("is centred when the image is narrower than the label", () => {
    const l = measureLabel(line(5, "px", 1), { width: 30, height: 300 });
    expect(l.cx).toBe(15);
  });
});

it.each([
  ["#ffcc00", "#000000"],
  ["#ffffff", "#000000"],
  ["ffffff", "#000000"],
  ["#ff3b30", "#ffffff"],
  ["#000000", "#ffffff"],
  ["#fff", "#ffffff"],
  ["red", "#ffffff"],
])("label text on %s is %s", (fill, text) => {
  expect(labelTextColour(fill)).toBe(text);
});
