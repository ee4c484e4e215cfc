// Small texts the main page writes: file sizes, grouped digits, the time of a problem, scrubbed errors.

/** 1023 B, 1.5 KB, 2.25 MB. */
export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(2)} MB`;
}

export const groupDigits = (n: number): string => n.toLocaleString();

export const byteCount = (n: number): string => `${groupDigits(n)} bytes`;

export function clockTime(d: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

const escapeRegExp = (s: string): string => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

const STOPS = `"'()<>`;
// A run that starts a path: "~/" or "~\", a drive ("C:\"), a share ("\\") or a slash not preceded by a
// letter, digit, underscore, colon or slash.
const PATH_START = /~[\\/]|(?<![A-Za-z0-9_:/])(?:[A-Za-z]:\\|\\\\|\/)/g;

const wordEnd = (text: string, i: number): number => {
  while (i < text.length && text[i] !== " " && !/\s/.test(text[i]) && !STOPS.includes(text[i])) i++;
  return i;
};

/**
 * Where a path that starts at `start` ends. A blank ends it unless the next word still belongs to it:
 * a word holding a further separator ("/My Photos/a.png") or one that ends a file name ("/x/My photo.png"),
 * so that folder and file names with spaces are scrubbed whole.
 */
function pathEnd(text: string, start: number): number {
  let end = wordEnd(text, start);
  while (text[end] === " ") {
    let j = end;
    while (text[j] === " ") j++;
    const k = wordEnd(text, j);
    const word = text.slice(j, k);
    if (word === "") break;
    if (/[\\/]/.test(word)) { end = k; continue; }
    if (/^[^\\/]*\.[A-Za-z0-9]{1,5}:?$/.test(word)) { end = k; break; }
    break;
  }
  return end;
}

/** An error text with file references replaced by "[a file]" (for the support diagnostics). */
export function scrubPaths(text: string, docPath?: string | null, docName?: string | null): string {
  let out = text;
  const known = [docPath, docName].filter((s): s is string => !!s && s.length > 2).sort((a, b) => b.length - a.length);
  for (const s of known) out = out.replace(new RegExp(escapeRegExp(s), "g"), "[a file]");
  let result = "";
  let last = 0;
  PATH_START.lastIndex = 0;
  for (let m = PATH_START.exec(out); m; m = PATH_START.exec(out)) {
    const start = m.index;
    const end = pathEnd(out, start);
    const run = out.slice(start, end);
    const isHome = run.startsWith("~");
    // An absolute run counts only when it holds a further separator after its start.
    if (!isHome && !/[\\/]/.test(run.slice(m[0].length))) continue;
    result += out.slice(last, start) + "[a file]";
    last = end;
    PATH_START.lastIndex = end;
  }
  return result + out.slice(last);
}
