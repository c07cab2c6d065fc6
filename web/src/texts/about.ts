// Texts of the about area: Spanish (River Plate, voseo) and English.
import type { TextTable } from "./types";

export const aboutTexts = {
  "about.dialogTitle": {
    es: "Acerca de",
    en: "About",
  },
  "about.closeAriaLabel": {
    es: "Cerrar",
    en: "Close",
  },
  "about.versionLabel": {
    es: "Versión {version}",
    en: "Version {version}",
  },
  "about.identifierLabel": {
    es: "Identificador",
    en: "Identifier",
  },
  "about.developerLabel": {
    es: "Desarrollado por",
    en: "Developer",
  },
  "about.licenseLabel": {
    es: "Licencia",
    en: "License",
  },
  "about.licenseValue": {
    es: "Contrato de licencia v{version} ({date})",
    en: "License agreement v{version} ({date})",
  },
  "about.contactLabel": {
    es: "Soporte",
    en: "Support",
  },
  "about.reportProblem": {
    es: "Reportar un problema",
    en: "Report a problem",
  },
  "about.mailFallbackCopied": {
    es: "No hay un programa de correo configurado. Copié {email} al portapapeles: escribinos desde tu correo.",
    en: "No mail program is set up. {email} was copied to the clipboard: write to us from your mail.",
  },
  "about.mailFallback": {
    es: "No hay un programa de correo configurado. Escribinos a {email}.",
    en: "No mail program is set up. Write to us at {email}.",
  },
  "about.requestFeature": {
    es: "Pedir una función",
    en: "Request a feature",
  },
  "about.showLicense": {
    es: "Ver contrato de licencia",
    en: "View license agreement",
  },
  "about.hideLicense": {
    es: "Ocultar contrato de licencia",
    en: "Hide license agreement",
  },
} satisfies TextTable;
