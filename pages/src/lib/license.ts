// The licence's plain text as HTML: its title, section headings, sample notices kept as typed,
// everything else as paragraphs. All text is escaped.
import { escapeHtml } from "./changelog";

const HEADINGS = new Set([
  "Preamble",
  "TERMS AND CONDITIONS",
  "END OF TERMS AND CONDITIONS",
  "How to Apply These Terms to Your New Programs",
]);
const SECTION_TITLE = /^[0-9]{1,2}\. [A-Z][^.]{2,60}\.$/;

export function renderLicense(text: string): string {
  const paragraphs = text
    .replace(/\r/g, "")
    .split(/\n[ \t]*\n/)
    .map((p) => p.replace(/^\n+/, "").replace(/\s+$/, ""));
  let html = "";
  let first = true;
  for (const paragraph of paragraphs) {
    const oneLine = paragraph.replace(/\s*\n\s*/g, " ").trim();
    if (oneLine === "") continue;
    const rows = paragraph.split("\n");
    if (first && oneLine.includes("GNU GENERAL PUBLIC LICENSE")) {
      const nonEmpty = rows.map((r) => r.trim()).filter((r) => r !== "");
      html += `<h1>${escapeHtml(nonEmpty[0])}</h1>`;
      if (nonEmpty.length > 1) html += `<p class="muted">${escapeHtml(nonEmpty.slice(1).join(" "))}</p>`;
    } else if (HEADINGS.has(oneLine) || SECTION_TITLE.test(oneLine)) {
      html += `<h2>${escapeHtml(oneLine)}</h2>`;
    } else if (
      rows.length > 1 &&
      rows.some((r) => /^ {4}/.test(r)) &&
      (paragraph.includes("<") || paragraph.includes("This program"))
    ) {
      html += `<pre>${escapeHtml(rows.map((r) => r.replace(/^ {4}/, "")).join("\n"))}</pre>`;
    } else {
      html += `<p>${escapeHtml(oneLine)}</p>`;
    }
    first = false;
  }
  return html;
}
