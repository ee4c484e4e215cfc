// The program's addresses on the web, opened in the desktop's browser.
export const WEBSITE = "https://ombrisk.app";
export const DOCS = `${WEBSITE}/docs`;
export const SOURCE = "https://gitlab.com/the-quorvane/ombrisk";
export const MAKER = { name: "The Quorvane", url: "https://quorvane.com" };

/** The documentation's section on an interface mode. */
export function modeDocs(mode: string): string {
  return `${DOCS}#mode=${encodeURIComponent(mode)}`;
}
