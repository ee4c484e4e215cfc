// The support form's checks, limits and labels: plain functions, no page or window access.
import { WEBSITE } from "../../lib/links";

export const MAX_SHOTS = 3;
export const WINDOW_WIDTH = 560;
export const MIN_MESSAGE_CHARS = 10;
/** Used when the details could not be read. */
export const DEFAULT_MAX_ATTACHED_BYTES = 4_000_000;

// The web site and the mailbox the notices name. The core's own messages take the same address
// from its configuration.
export const SUPPORT_EMAIL = "support@ombrisk.app";
export const PRIVACY_URL = `${WEBSITE}/privacy/`;

export type Field = "name" | "email" | "message";

export interface ImageInfo {
  format: string;
  width: number;
  height: number;
  bytes: number;
  too_large: boolean;
}

/** The reply of `support_details`. */
export interface SupportDetails {
  app_version: string;
  os: string;
  install_id: string;
  diagnostics: string;
  image: ImageInfo | null;
  max_image_bytes: number;
  max_attached_bytes: number;
}

export const TEXTS = {
  name: "Please enter your name.",
  email: "Please enter a valid email address, so we can answer.",
  message: "Please write a little more in your message.",
  preparing: "Please wait until the screenshots are ready.",
  together: "The screenshots and the image are too large to send together: remove a screenshot, or untick the image.",
  tooMany: `At most ${MAX_SHOTS} screenshots can be sent.`,
  detailsFailed: "The app's details couldn't be read: ",
} as const;

// Local part and domain: no white space, "@", "<", ">" or '"'; the ending also has no dot.
const EMAIL = /^[^\s@<>"]+@[^\s@<>"]+\.[^\s@<>".]{2,}$/;

export function isEmail(text: string): boolean {
  return EMAIL.test(text);
}

/** The first field that keeps the form from being sent, with what to tell the person. */
export function formProblem(form: { name: string; email: string; message: string }): { field: Field; text: string } | null {
  if (form.name.trim() === "") return { field: "name", text: TEXTS.name };
  if (!isEmail(form.email.trim())) return { field: "email", text: TEXTS.email };
  // Counted in characters, not UTF-16 units, so an emoji is one.
  if ([...form.message.trim()].length < MIN_MESSAGE_CHARS) return { field: "message", text: TEXTS.message };
  return null;
}

/** Whether the screenshots and (when it goes along) the image exceed the combined limit. */
export function tooLargeTogether(shotBytes: number[], imageBytes: number | null, max: number | undefined): boolean {
  const total = shotBytes.reduce((sum, n) => sum + n, 0) + (imageBytes ?? 0);
  return total > (max ?? DEFAULT_MAX_ATTACHED_BYTES);
}

/** "1.2 MB" from a million bytes on, else whole kilobytes (at least "1 KB"). */
export function sizeLabel(bytes: number): string {
  if (bytes >= 1_000_000) return `${(bytes / 1_000_000).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1000))} KB`;
}

/** The line under the image option. */
export function imageLine(image: ImageInfo, maxImageBytes: number, locale?: string): string {
  const n = new Intl.NumberFormat(locale);
  const head = `${image.format}, ${n.format(image.width)} × ${n.format(image.height)}, ${sizeLabel(image.bytes)}.`;
  if (image.too_large) {
    return `${head} Too large to send here (over ${sizeLabel(maxImageBytes)}); email it to ${SUPPORT_EMAIL} instead.`;
  }
  return `${head} As it is, by email only (not in the issue).`;
}

/** The tallest the window may grow: the screen's available height less 120, at least 420. */
export function heightCap(availableHeight: number | null | undefined): number {
  if (!availableHeight || !(availableHeight > 0)) return 900;
  return Math.max(420, availableHeight - 120);
}

/** The logical size the window should take for its content, or null when it already fits. */
export function fittedSize(
  contentHeight: number,
  cap: number,
  inner: { width: number; height: number },
): { width: number; height: number } | null {
  const wanted = Math.min(Math.ceil(contentHeight), cap);
  if (!(wanted > 0)) return null;
  const diff = wanted - inner.height;
  if (Math.abs(diff) < 1 && Math.abs(inner.width - WINDOW_WIDTH) < 1) return null;
  return { width: WINDOW_WIDTH, height: Math.round(inner.height + diff) };
}

/** How many of the offered files are taken now, and whether some were turned away. */
export function placesFor(offered: number, prepared: number, preparing: number): { take: number; refused: boolean } {
  const take = Math.max(0, Math.min(offered, MAX_SHOTS - prepared - preparing));
  return { take, refused: offered > take };
}

// ---- the remembered sender ------------------------------------------------------------------

export const CONTACT_KEY = "ombrisk.support-contact";

export interface Contact {
  name: string;
  email: string;
}

type KeyValueStore = Pick<Storage, "getItem" | "setItem">;

/** The name and address given last time; anything missing or unreadable is empty. */
export function readContact(storage: KeyValueStore | undefined): Contact {
  try {
    const value: unknown = JSON.parse(storage?.getItem(CONTACT_KEY) ?? "null");
    const record = value && typeof value === "object" ? (value as Record<string, unknown>) : {};
    return {
      name: typeof record.name === "string" ? record.name : "",
      email: typeof record.email === "string" ? record.email : "",
    };
  } catch {
    return { name: "", email: "" };
  }
}

export function writeContact(storage: KeyValueStore | undefined, contact: Contact): void {
  try {
    storage?.setItem(CONTACT_KEY, JSON.stringify({ name: contact.name.trim(), email: contact.email.trim() }));
  } catch {
    // remembering is a convenience
  }
}

/** The text of a failed command: the core rejects with its message text. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
