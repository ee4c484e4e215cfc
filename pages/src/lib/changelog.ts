// The change log and the release feed's notes as HTML. Both may come from the network, so every
// text is escaped first and only then given the two markups the format allows (`code`, **bold**).
import { compareVersions } from "./version";

export const SECTIONS = ["Breaking", "New", "Changed", "Fixed", "Removed", "Security", "Docs", "Internal"];
const HIDDEN_SECTIONS = new Set(["Docs", "Internal"]);
const MONTHS = ["Jan.", "Feb.", "Mar.", "Apr.", "May", "Jun.", "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."];
const MAINTENANCE =
  "Under-the-hood improvements and internal maintenance to keep things running smoothly. " +
  "No user-facing changes.";

export interface BreakingGroup {
  version: string;
  items: string[];
}

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}

/** Escapes the text, then turns `code` and **bold** into elements. A lone backquote or pair of
 *  stars stays as typed. */
export function inlineMarkup(text: string): string {
  const codes: string[] = [];
  // Code spans first, kept aside, so that stars inside code stay literal.
  let html = escapeHtml(text.replace(/\u0000/g, "")).replace(/`([^`]+)`/g, (_, code: string) => {
    codes.push(code);
    return `\u0000${codes.length - 1}\u0000`;
  });
  html = html.replace(/\*\*(?=\S)(.*?\S)\*\*/g, "<strong>$1</strong>");
  return html.replace(/\u0000(\d+)\u0000/g, (_, i: string) => `<code>${codes[Number(i)]}</code>`);
}

/** The section a line starts ("### New" or a line holding only "New"), or null. */
export function sectionStart(line: string): string | null {
  const name = line.trim().replace(/^###\s+/, "");
  return SECTIONS.includes(name) ? name : null;
}

function isItem(line: string): boolean {
  return line.startsWith("- ");
}

/** A wrapped item continues on lines indented by at least two spaces. */
function isContinuation(line: string): boolean {
  return /^ {2,}\S/.test(line) && !isItem(line.trim());
}

function lines(text: string): string[] {
  return text.replace(/\r/g, "").split("\n");
}

/** Joins each wrapped item's continuation lines onto the item. */
function joinWrapped(input: string[]): string[] {
  const out: string[] = [];
  for (const line of input) {
    const last = out.length - 1;
    if (last >= 0 && isItem(out[last]) && isContinuation(line)) out[last] += " " + line.trim();
    else out.push(line);
  }
  return out;
}

/** The lines with Docs and Internal sections removed. */
function shownLines(input: string[]): string[] {
  const out: string[] = [];
  let hidden = false;
  for (const line of input) {
    const section = sectionStart(line);
    if (section !== null) hidden = HIDDEN_SECTIONS.has(section);
    if (!hidden) out.push(line);
  }
  return out;
}

function breakingItems(input: string[]): string[] {
  const items: string[] = [];
  let section: string | null = null;
  for (const line of input) {
    section = sectionStart(line) ?? section;
    if (section === "Breaking" && isItem(line)) items.push(line.slice(2).trim());
  }
  return items;
}

function ordinal(day: number): string {
  if (day % 100 >= 11 && day % 100 <= 13) return "th";
  return ["th", "st", "nd", "rd"][day % 10] ?? "th";
}

/** "2026-12-04" → a time element showing "Dec. 4th, 2026"; any other text escaped. */
export function renderDate(date: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[T ].*)?$/.exec(date);
  const month = m ? Number(m[2]) : 0;
  const day = m ? Number(m[3]) : 0;
  if (!m || month < 1 || month > 12 || day < 1 || day > 31) return escapeHtml(date);
  return (
    `<time datetime="${m[1]}-${m[2]}-${m[3]}">${MONTHS[month - 1]} ${day}` +
    `<sup>${ordinal(day)}</sup>, ${m[1]}</time>`
  );
}

function renderHeading(version: string, date: string): string {
  const title = /^[0-9]/.test(version) ? `Version ${escapeHtml(version)}` : escapeHtml(version);
  const when = date === "" ? "" : ` <span class="release-date">${renderDate(date)}</span>`;
  return `<h2>${title}${when}</h2>`;
}

function renderBody(input: string[]): string {
  let html = "";
  let inList = false;
  let inBreaking = false;
  let first = true;
  const closeList = () => {
    if (inList) html += "</ul>";
    inList = false;
  };
  for (const line of input) {
    if (line.trim() === "") continue;
    if (isItem(line)) {
      if (!inList) html += "<ul>";
      inList = true;
      html += `<li>${inlineMarkup(line.slice(2).trim())}</li>`;
      continue;
    }
    closeList();
    const section = sectionStart(line);
    if (section !== null) {
      if (inBreaking) html += "</div>";
      inBreaking = section === "Breaking";
      if (inBreaking) html += `<div class="breaking">`;
      html += `<h3>${escapeHtml(section)}</h3>`;
    } else {
      const headline = first ? ` class="headline"` : "";
      html += `<p${headline}>${inlineMarkup(line.trim())}</p>`;
    }
    first = false;
  }
  closeList();
  if (inBreaking) html += "</div>";
  return html;
}

interface Block {
  version: string;
  date: string;
  lines: string[];
}

function splitBlocks(text: string): Block[] {
  const blocks: Block[] = [];
  for (const line of lines(text)) {
    if (line.startsWith("## ")) {
      const head = line.slice(3);
      const at = head.indexOf(" - ");
      blocks.push({
        version: (at < 0 ? head : head.slice(0, at)).trim(),
        date: at < 0 ? "" : head.slice(at + 3).trim(),
        lines: [],
      });
    } else if (blocks.length > 0) {
      blocks[blocks.length - 1].lines.push(line);
    }
  }
  for (const block of blocks) block.lines = joinWrapped(block.lines);
  return blocks;
}

/** Every release of a change log that has something to show, in the text's order. */
export function renderChangelog(text: string): string {
  let html = "";
  for (const block of splitBlocks(text)) {
    const shown = shownLines(block.lines);
    let body: string;
    if (shown.some(isItem)) body = renderBody(shown);
    else if (/^[0-9]/.test(block.version) && block.lines.some(isItem)) body = `<p>${MAINTENANCE}</p>`;
    else continue;
    html += `<section class="release">${renderHeading(block.version, block.date)}${body}</section>`;
  }
  return html;
}

/** One release from the update feed: its heading and its notes. */
export function renderRelease(version: string, date: string, notes: string): string {
  const shown = shownLines(joinWrapped(lines(notes ?? "")));
  const body = shown.some((l) => l.trim() !== "") ? renderBody(shown) : "<p>No release notes.</p>";
  return `<section class="release">${renderHeading(version, date ?? "")}${body}</section>`;
}

/** The breaking changes of the releases after `installed` up to and including `next`, newest first. */
export function breakingChangesBetween(text: string, installed: string, next: string): BreakingGroup[] {
  return splitBlocks(text)
    .filter(
      (b) =>
        /^[0-9]/.test(b.version) &&
        compareVersions(b.version, installed) > 0 &&
        compareVersions(b.version, next) <= 0,
    )
    .map((b) => ({ version: b.version, items: breakingItems(b.lines) }))
    .filter((g) => g.items.length > 0)
    .sort((a, b) => compareVersions(b.version, a.version));
}

/** The breaking changes in one release's feed notes, or null when there are none. */
export function breakingChangesOf(version: string, notes: string): BreakingGroup | null {
  const items = breakingItems(joinWrapped(lines(notes ?? "")));
  return items.length > 0 ? { version, items } : null;
}
