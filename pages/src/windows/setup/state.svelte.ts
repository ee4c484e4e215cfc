// The first-run chooser: pick Lite or Pro, save it into the preferences, and go away.
import { modeDocs } from "../../lib/links";
import { centreOver } from "../../lib/placement";
import type { Mode } from "../../lib/prefs";
import { loadPreferences, savePreferences } from "../../lib/prefs";
import { getCurrentWindow, getWindow, openUrl } from "../../lib/shell";
import { addPlatformClass, followPreferences, settled, showWhenPainted } from "../../lib/window-setup";

export const PAGE_WIDTH = 600;

class SetupState {
  choice = $state<Mode>("lite");
  saved = $state(false);

  async start(content: HTMLElement): Promise<void> {
    const win = getCurrentWindow();
    // Until a mode is saved the window stays: the window manager's close is refused.
    win.setClosable(false).catch(() => {});
    addPlatformClass().catch(() => {});
    try {
      const prefs = await followPreferences();
      if (prefs.mode) this.choice = prefs.mode;
    } catch (e) {
      console.error("Could not load preferences:", e);
    }
    try {
      await settled(document.fonts.ready);
      const height = await this.fit(content);
      const at = centreOver(await getWindow("main").frame().catch(() => null), PAGE_WIDTH, height);
      if (at) await win.setPosition(at.x, at.y);
      else await win.center();
    } catch (e) {
      console.error("Could not place the window:", e);
    }
    showWhenPainted();
  }

  /** Fits the window to the content; returns the height. */
  async fit(content: HTMLElement): Promise<number> {
    const height = Math.ceil(content.getBoundingClientRect().height);
    await getCurrentWindow().setSize(PAGE_WIDTH, height);
    return height;
  }

  select(mode: Mode): void {
    this.choice = mode;
  }

  async choose(mode: Mode = this.choice): Promise<void> {
    this.choice = mode;
    if (!this.saved) {
      this.saved = true;
      try {
        // Loaded afresh: another window may have saved since this page started.
        const prefs = await loadPreferences();
        prefs.mode = mode;
        await savePreferences(prefs);
      } catch (e) {
        console.error("Could not save the mode:", e);
      }
    }
    const win = getCurrentWindow();
    await win.setClosable(true).catch(() => {});
    await win.destroy().catch((e) => console.error("Could not close the window:", e));
  }

  openDocs(mode: Mode): void {
    openUrl(modeDocs(mode)).catch((e) => console.error("Could not open the link:", e));
  }
}

export const setup = new SetupState();
