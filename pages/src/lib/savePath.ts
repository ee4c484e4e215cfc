// Where a save goes once the dialog has answered, and in which format.

import { FORMATS, formatInfo, type FormatInfo } from "./catalogue";

export interface SavePlan {
  path: string;
  format: FormatInfo;
  /** The page added the extension: the dialog never showed (nor confirmed) this path. */
  appended: boolean;
}

/** The extension of a path's last component, lower-cased; "" for none (or a leading dot only). */
export const extensionOf = (path: string): string => {
  const base = path.replace(/^.*[\\/]/, "");
  const dot = base.lastIndexOf(".");
  return dot > 0 ? base.slice(dot + 1).toLowerCase() : "";
};

/**
 * The chosen path's extension picks the format (any case); another extension keeps the path and the
 * current format; no extension gets the current format's.
 */
export function planSave(chosen: string, currentFormat: string): SavePlan {
  const current = formatInfo(currentFormat);
  const ext = extensionOf(chosen);
  if (ext === "") return { path: `${chosen}.${current.ext}`, format: current, appended: true };
  return { path: chosen, format: FORMATS.find((f) => f.ext === ext) ?? current, appended: false };
}

/** The save dialog's filters: the current format first. */
export function saveFilters(currentFormat: string): { name: string; extensions: string[] }[] {
  const current = formatInfo(currentFormat);
  return [current, ...FORMATS.filter((f) => f.id !== current.id)].map((f) => ({ name: f.filterName, extensions: [f.ext] }));
}

/** Runs tasks one after another, in the order they were asked for. */
export function serialise(): <T>(task: () => Promise<T>) => Promise<T> {
  let chain: Promise<unknown> = Promise.resolve();
  return <T>(task: () => Promise<T>): Promise<T> => {
    const run = chain.then(task);
    chain = run.catch(() => {});
    return run;
  };
}
