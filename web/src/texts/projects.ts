// Texts of the projects area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const projectsTexts = {
  "projects.none": {
    es: "Sin proyecto",
    en: "No project",
  },
  "projects.pillTitle": {
    es: "Proyecto: las capturas se guardan en su carpeta con prefijo",
    en: "Project: captures are saved to its folder with a prefix",
  },
  "projects.section": {
    es: "Proyectos",
    en: "Projects",
  },
  "projects.new": {
    es: "Nuevo proyecto",
    en: "New project",
  },
  "projects.namePlaceholder": {
    es: "Nombre del proyecto",
    en: "Project name",
  },
  "projects.create": {
    es: "Crear",
    en: "Create",
  },
  "projects.cancel": {
    es: "Cancelar",
    en: "Cancel",
  },
  "projects.remove": {
    es: "Quitar de recientes",
    en: "Remove from recent",
  },
  "projects.savesTo": {
    es: "Guarda en",
    en: "Saves to",
  },
} satisfies TextTable;
