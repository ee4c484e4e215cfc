// The pages' only way to the core and to their window.
//
// Transport (served by the program's own URI scheme, same origin as the pages):
// - commands: POST /ipc/<command> with the arguments object as JSON. 200 with
//   application/json → the parsed value; 200 with application/octet-stream → an ArrayBuffer;
//   any other status → the call rejects with the body, a JSON string (the error text).
// - shell operations (window, dialogs, events, opener, clipboard, theme): POST /shell/<op>,
//   same body and reply rules. The calling window is known to the shell from the request;
//   operations on another window name it with `label`.
// - events from the shell: it calls `window.__ombriskEvent(name, payloadJsonText)`; the payload
//   arrives as text and is parsed here, so nothing from outside is ever spliced into script.

export type UnlistenFn = () => void;
export type EventCallback<T> = (payload: T) => void;

async function post(url: string, body: unknown): Promise<unknown> {
  const response = await fetch(url, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body ?? {}),
  });
  const type = response.headers.get("Content-Type") ?? "";
  if (!response.ok) {
    const text = await response.text();
    let reason: unknown = text;
    try {
      reason = JSON.parse(text);
    } catch {
      // not JSON: the raw text is the reason
    }
    throw reason;
  }
  if (type.startsWith("application/octet-stream")) return response.arrayBuffer();
  const text = await response.text();
  return text === "" ? null : JSON.parse(text);
}

/** Runs a core command; rejects with the command's error text. */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return post(`/ipc/${command}`, args) as Promise<T>;
}

function shellOp<T = unknown>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  return post(`/shell/${op}`, args) as Promise<T>;
}

// ---- events ---------------------------------------------------------------------------------

const listeners = new Map<string, Set<EventCallback<unknown>>>();

declare global {
  interface Window {
    __ombriskEvent?: (name: string, payload: string) => void;
  }
}

function deliver(name: string, payloadText: string): void {
  const set = listeners.get(name);
  if (!set || set.size === 0) return;
  let payload: unknown = null;
  try {
    payload = JSON.parse(payloadText);
  } catch {
    payload = payloadText;
  }
  for (const cb of [...set]) {
    try {
      cb(payload);
    } catch (e) {
      console.error(`Event handler for ${name} failed:`, e);
    }
  }
}

if (typeof window !== "undefined") window.__ombriskEvent = deliver;

/** Listens for an event sent to this window (by the core, the shell or another page). */
export async function listen<T>(event: string, cb: EventCallback<T>): Promise<UnlistenFn> {
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  const entry = cb as EventCallback<unknown>;
  set.add(entry);
  return () => set!.delete(entry);
}

/** Sends an event to every window. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return shellOp("emit", { event, payload: payload ?? null });
}

/** Sends an event to the window with this label. */
export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  return shellOp("emit", { target, event, payload: payload ?? null });
}

// ---- windows --------------------------------------------------------------------------------

/** A window's frame, as the shell reads it: outer position and outer size in physical pixels. */
export interface WindowFrame {
  x: number;
  y: number;
  width: number;
  height: number;
  innerWidth: number;
  innerHeight: number;
  scale: number;
  visible: boolean;
  minimized: boolean;
  maximized: boolean;
  fullscreen: boolean;
  focused: boolean;
}

/** The label of the window this page runs in: the page's name ("index" is "main"). */
export function currentLabel(): string {
  const path = typeof location !== "undefined" ? location.pathname : "/index.html";
  const name = path.replace(/^.*\//, "").replace(/\.html$/, "");
  return name === "" || name === "index" ? "main" : name;
}

/** Operations on a window: this page's own unless a label is given. */
export class AppWindow {
  constructor(readonly label: string) {}

  private op<T = void>(name: string, args: Record<string, unknown> = {}): Promise<T> {
    return shellOp<T>(`window/${name}`, { label: this.label, ...args });
  }

  show(): Promise<void> { return this.op("show"); }
  hide(): Promise<void> { return this.op("hide"); }
  /** Asks to close, as the window manager's close button does (the core may hold it). */
  close(): Promise<void> { return this.op("close"); }
  /** Closes at once, with no veto. */
  destroy(): Promise<void> { return this.op("destroy"); }
  setFocus(): Promise<void> { return this.op("focus"); }
  minimize(): Promise<void> { return this.op("minimize"); }
  unminimize(): Promise<void> { return this.op("unminimize"); }
  toggleMaximize(): Promise<void> { return this.op("toggle_maximize"); }
  setFullscreen(value: boolean): Promise<void> { return this.op("set_fullscreen", { value }); }
  center(): Promise<void> { return this.op("center"); }
  /** Inner size in logical pixels. */
  setSize(width: number, height: number): Promise<void> { return this.op("set_size", { width, height }); }
  setMinSize(width: number, height: number): Promise<void> {
    return this.op("set_min_size", { width, height });
  }
  /** Outer top-left corner in logical pixels. */
  setPosition(x: number, y: number): Promise<void> { return this.op("set_position", { x, y }); }
  setTitle(title: string): Promise<void> { return this.op("set_title", { title }); }
  setAlwaysOnTop(value: boolean): Promise<void> { return this.op("set_always_on_top", { value }); }
  /** Starts moving the window with the pointer (call from a mousedown on a drag region). */
  startDragging(): Promise<void> { return this.op("start_dragging"); }
  /** The colour behind the page while it loads and where it does not paint (0–255 each). */
  setBackgroundColor(red: number, green: number, blue: number, alpha = 255): Promise<void> {
    return this.op("set_background_color", { red, green, blue, alpha });
  }
  /** false: the shell refuses the window manager's close (Alt+F4, the taskbar) for this window
   *  until set back to true; destroy() still closes it. */
  setClosable(value: boolean): Promise<void> { return this.op("set_closable", { value }); }
  /** The frame, or null when no window has this label. */
  frame(): Promise<WindowFrame | null> { return this.op<WindowFrame | null>("frame"); }
}

export function getCurrentWindow(): AppWindow {
  return new AppWindow(currentLabel());
}

export function getWindow(label: string): AppWindow {
  return new AppWindow(label);
}

// ---- dialogs, opener, clipboard, theme ------------------------------------------------------

export interface DialogFilter {
  name: string;
  /** Extensions without the dot; matched without regard to case. */
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  /** A full path or a bare file name to suggest. */
  defaultPath?: string;
}

export interface MessageOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  /** "ok" (the default) or "okCancel"; the reply is true for OK. */
  buttons?: "ok" | "okCancel";
  okLabel?: string;
  cancelLabel?: string;
}

/** The chosen path (or paths with `multiple`), or null when cancelled. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return shellOp("dialog/open", { ...options });
}

/** The chosen path, or null; the dialog itself confirms replacing an existing file. */
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return shellOp("dialog/save", { ...options });
}

/**
 * Whether something exists at the path. Added for the main page: a save path the page completes with an
 * extension was never shown by the dialog, so the dialog's own overwrite confirmation did not cover it.
 */
export function fileExists(path: string): Promise<boolean> {
  return shellOp("fs/exists", { path });
}

/** A modal message over this window; true when OK was chosen. */
export function message(text: string, options: MessageOptions = {}): Promise<boolean> {
  return shellOp("dialog/message", { message: text, ...options });
}

/** Opens an http(s) or mailto address with the desktop's handler. */
export function openUrl(url: string): Promise<void> {
  return shellOp("open_url", { url });
}

export function writeClipboardText(text: string): Promise<void> {
  return shellOp("clipboard/write_text", { text });
}

/** Sets every window's theme: "light", "dark", or null to follow the system. */
export function setTheme(theme: "light" | "dark" | null): Promise<void> {
  return shellOp("set_theme", { theme });
}

/** The operating system as the pages name it: "linux", "windows" or "macos". */
export function osPlatform(): Promise<string> {
  return shellOp<string>("os/platform");
}

/** File drags over this window, with the files' real paths (the shell handles the drop). */
export interface DragDropEvent {
  type: "enter" | "over" | "leave" | "drop";
  paths: string[];
  x: number;
  y: number;
}

/** The bytes of a file from this window's latest drop. Only the paths that drop delivered can be
 *  read (a page cannot read other files); anything else rejects with an error text.
 *  Shell side: POST /shell/drop/read {path} → application/octet-stream. Added for the support
 *  page, whose screenshots come from drops as well as from its file input and the clipboard. */
export function readDroppedFile(path: string): Promise<ArrayBuffer> {
  return shellOp<ArrayBuffer>("drop/read", { path });
}

export function onDragDrop(cb: EventCallback<DragDropEvent>): Promise<UnlistenFn> {
  return listen<DragDropEvent>("drag-drop", cb);
}
