import { arrowHead, measureTicks, taperBody } from "./geometry";

const close = (a: { x: number; y: number }, x: number, y: number) => {
  expect(a.x).toBeCloseTo(x, 9);
  expect(a.y).toBeCloseTo(y, 9);
};

describe("arrow heads", () => {
  const seg = { x1: 0, y1: 0, x2: 100, y2: 0 };

  it.each([
    ["classic", 10, 42, Math.PI / 7, true],
    ["open", 10, 42, Math.PI / 7, false],
    ["taper", 10, 50, Math.PI / 5.5, true],
    ["classic", 2, 13, Math.PI / 7, true],
    ["taper", 2, 16, Math.PI / 5.5, true],
  ] as const)("%s of width %d: length %d, half-angle %f", (style, width, len, half, filled) => {
    const h = arrowHead(seg, width, style);
    close(h.tip, 100, 0);
    close(h.left, 100 - len * Math.cos(-half), -len * Math.sin(-half));
    close(h.right, 100 - len * Math.cos(half), -len * Math.sin(half));
    expect(h.filled).toBe(filled);
  });

  it("follows the segment's direction", () => {
    const h = arrowHead({ x1: 0, y1: 0, x2: 0, y2: 100 }, 10, "classic");
    // Pointing down: both wings lie above the tip.
    expect(h.left.y).toBeLessThan(100);
    expect(h.right.y).toBeLessThan(100);
    expect(h.left.x + h.right.x).toBeCloseTo(0, 9);
  });
});

describe("tapered body", () => {
  it("narrows from 1.15 × width at the tail to the head's base", () => {
    const body = taperBody({ x1: 0, y1: 0, x2: 200, y2: 0 }, 10)!;
    // head = 50; B = tail + (200 - 40)
    close(body[0], 0, 11.5);
    close(body[1], 160, 3);
    close(body[2], 160, -3);
    close(body[3], 0, -11.5);
  });

  it("keeps a half-width of at least 1.5 at the head end", () => {
    const body = taperBody({ x1: 0, y1: 0, x2: 100, y2: 0 }, 2)!;
    close(body[1], 100 - 0.8 * 16, 1.5);
  });

  it("is absent when the arrow is no longer than its head", () => {
    expect(taperBody({ x1: 0, y1: 0, x2: 50, y2: 0 }, 10)).toBeNull();
    expect(taperBody({ x1: 0, y1: 0, x2: 15, y2: 0 }, 1)).toBeNull();
  });
});

describe("measure ticks", () => {
  it("stand across both ends, max(2.4 × width, 6) to each side", () => {
    const [a, b] = measureTicks({ x1: 0, y1: 0, x2: 100, y2: 0 }, 5);
    close(a[0], 0, 12);
    close(a[1], 0, -12);
    close(b[0], 100, 12);
    close(b[1], 100, -12);
  });

  it("a zero-length segment still gets finite ticks", () => {
    const [a] = measureTicks({ x1: 5, y1: 5, x2: 5, y2: 5 }, 1);
    expect(Number.isFinite(a[0].x) && Number.isFinite(a[0].y)).toBe(true);
  });
});
