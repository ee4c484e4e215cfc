// The About window: version, update status as the main window reports it, and its actions.
import { addPlatformClass, followPreferences, settled, showWhenPainted } from "../../lib/window-setup";
import { emitTo, getCurrentWindow, invoke, listen, openUrl } from "../../lib/shell";

export interface UpdateStatus {
  text: string;
  checking: boolean;
}

// The main window answers a check with "update-status"; when nothing comes back (no main window,
// or one that does not check), the button is given back rather than left disabled.
const CHECK_ANSWER_MS = 20_000;

class AboutState {
  version = $state("");
  status = $state("");
  checking = $state(false);
  readonly year = new Date().getFullYear();
  private answerTimer: ReturnType<typeof setTimeout> | undefined;
  /** Called when the content may have changed size. */
  onResize: () => void = () => {};

  async start(content: HTMLElement): Promise<void> {
    addPlatformClass().catch(() => {});
    try {
      const info = await invoke<{ version?: string }>("app_info");
      this.version = typeof info?.version === "string" ? info.version : "";
    } catch (e) {
      console.error("Could not read the version:", e);
    }
    listen<UpdateStatus>("update-status", (s) => this.applyStatus(s)).catch(() => {});
    followPreferences().catch((e) => console.error("Could not load preferences:", e));
    try {
      await settled(Promise.all([document.fonts.ready, ...imagesLoaded(content)]));
      await this.fit(content);
      await getCurrentWindow().center();
    } catch (e) {
      console.error("Could not size the window:", e);
    }
    showWhenPainted();
  }

  async fit(content: HTMLElement): Promise<void> {
    const box = content.getBoundingClientRect();
    await getCurrentWindow().setSize(Math.max(360, Math.ceil(box.width)), Math.ceil(box.height));
  }

  applyStatus(s: UpdateStatus | null): void {
    clearTimeout(this.answerTimer);
    this.status = typeof s?.text === "string" ? s.text : "";
    this.checking = s?.checking === true;
    if (this.checking) this.awaitAnswer();
    this.onResize();
  }

  private awaitAnswer(): void {
    clearTimeout(this.answerTimer);
    this.answerTimer = setTimeout(() => this.applyStatus({ text: "", checking: false }), CHECK_ANSWER_MS);
  }

  checkForUpdates(): void {
    this.status = "Checking for updates…";
    this.checking = true;
    this.awaitAnswer();
    this.onResize();
    emitTo("main", "check-for-updates").catch((e) => {
      console.error("Could not ask the main window to check:", e);
      this.applyStatus({ text: "", checking: false });
    });
  }

  openUpdateSettings(): void {
    invoke("show_settings", { tab: "updates" }).catch((e) => console.error("Could not open Settings:", e));
  }

  openChangelog(): void {
    invoke("open_changelog").catch((e) => console.error("Could not open Version History:", e));
  }

  openLicense(): void {
    invoke("open_license").catch((e) => console.error("Could not open the license:", e));
  }

  open(url: string): void {
    openUrl(url).catch((e) => console.error("Could not open the link:", e));
  }
}

function imagesLoaded(root: HTMLElement): Promise<void>[] {
  return [...root.querySelectorAll("img")].map((img) =>
    img.complete
      ? Promise.resolve()
      : new Promise<void>((resolve) => {
          img.addEventListener("load", () => resolve(), { once: true });
          img.addEventListener("error", () => resolve(), { once: true });
        }),
  );
}

export const about = new AboutState();
