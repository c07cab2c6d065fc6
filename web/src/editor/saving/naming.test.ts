import { describe, expect, it } from "vitest";
import type { Project } from "../../shell/settings";
import {
  captureFileName,
  fileNameOf,
  folderOf,
  projectOfCapture,
  projectOfPath,
  projectSlug,
  sameFolder,
  slugOf,
  sourceSlug,
  splitName,
  uniquePrefix,
} from "./naming";

describe("slugs", () => {
  it.each([
    ["Árbol de Navidad.exe", "arbol-de-navidad-exe"],
    ["Mi Editor", "mi-editor"],
    ["…", ""],
    ["  --Ñandú__Über--  ", "nandu-uber"],
    ["firefox-esr", "firefox-esr"],
    ["日本語", ""],
    // The cut to 40 characters comes last, so a slug may end in "-".
    ["a".repeat(39) + " b", "a".repeat(39) + "-"],
    ["x".repeat(50), "x".repeat(40)],
  ])("%j → %j", (source, slug) => {
    expect(slugOf(source)).toBe(slug);
  });

  it("puts the source into names only when asked and known", () => {
    expect(sourceSlug("Mi Editor", true)).toBe("mi-editor");
    expect(sourceSlug("Mi Editor", false)).toBe("");
    expect(sourceSlug(undefined, true)).toBe("");
  });

  it.each([
    ["Cliente Año 2024", "cliente-ano-2024"],
    ["!!!", "proyecto"],
    ["   ", "proyecto"],
  ])("project %j → prefix %j", (name, prefix) => {
    expect(projectSlug(name)).toBe(prefix);
  });

  it("makes a prefix unique among the projects", () => {
    expect(uniquePrefix("cliente", [])).toBe("cliente");
    expect(uniquePrefix("cliente", [{ prefix: "cliente" }])).toBe("cliente-2");
    expect(uniquePrefix("cliente", [{ prefix: "cliente" }, { prefix: "cliente-2" }, { prefix: "cliente-4" }])).toBe("cliente-3");
  });
});

describe("time-stamped names", () => {
  it.each([
    ["mi-editor", new Date(2026, 0, 5, 7, 8, 9), "mi-editor-20260105-070809.png"],
    ["", new Date(2026, 11, 31, 23, 59, 58), "captura-20261231-235958.png"],
    ["  ", new Date(2026, 5, 1, 0, 0, 0), "captura-20260601-000000.png"],
  ])("%j at %s", (base, when, name) => {
    expect(captureFileName(base, when, "captura")).toBe(name);
  });
});

describe("paths", () => {
  it.each([
    ["/home/u/Pictures/a.png", "/home/u/Pictures", "a.png"],
    ["/a.png", "/", "a.png"],
    ["a.png", "", "a.png"],
    // A backslash is an ordinary character of a Linux file name.
    ["/home/u/dir\\with\\backslash.png", "/home/u", "dir\\with\\backslash.png"],
  ])("%j splits into %j and %j", (path, dir, name) => {
    expect(folderOf(path)).toBe(dir);
    expect(fileNameOf(path)).toBe(name);
  });

  it.each([
    ["shot.png", "shot", ".png"],
    ["shot.final.png", "shot.final", ".png"],
    [".png", ".png", ""],
    ["notes", "notes", ""],
  ])("name %j → stem %j, extension %j", (name, stem, ext) => {
    expect(splitName(name)).toEqual({ stem, ext });
  });

  it.each([
    ["/p/Shots", "/p/Shots/", true],
    ["/p/Shots", "/p/Shots//", true],
    ["/p/Shots", "/p/shots", false],
    ["/", "//", true],
    ["/p/a", "/p/ab", false],
  ])("folders %j and %j are the same: %s", (a, b, same) => {
    expect(sameFolder(a, b)).toBe(same);
  });
});

describe("the project of a capture", () => {
  const projects: Project[] = [
    { id: "p1", name: "Cliente", folder: "/home/u/Pictures/CVL/cliente", prefix: "cliente", lastUsed: 1 },
    { id: "p2", name: "Otro", folder: "/home/u/Pictures/CVL/otro/", prefix: "otro", lastUsed: 2 },
  ];

  it.each([
    ["its own project", { projectId: "p1" }, "p1"],
    ["a project that was removed", { projectId: "gone" }, undefined],
    ["no project", { projectId: null, savedPath: "/home/u/Pictures/CVL/otro/otro-001.png" }, undefined],
    ["a reopened file, by its folder", { savedPath: "/home/u/Pictures/CVL/otro/otro-001.png" }, "p2"],
    ["a reopened file in another letter case", { savedPath: "/home/u/Pictures/CVL/Cliente/cliente-001.png" }, undefined],
    ["a reopened file elsewhere", { savedPath: "/tmp/x.png" }, undefined],
  ])("%s", (_, item, id) => {
    expect(projectOfCapture(item, projects)?.id).toBe(id);
  });

  it("finds the project of a path by its exact folder", () => {
    expect(projectOfPath("/home/u/Pictures/CVL/cliente/cliente-003-firefox.png", projects)?.id).toBe("p1");
    expect(projectOfPath("/home/u/Pictures/CVL/cliente/sub/x.png", projects)).toBeUndefined();
  });
});
