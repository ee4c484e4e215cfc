// The main page's one door to the shared preferences record, the theme and the shortcut table.

import { displayAccelerator as displayOn, shortcutOf } from "./shortcuts";
import { platformGuess } from "./platform";
import type { Preferences } from "./prefs";

export { loadPreferences, normalisePreferences, savePreferences, type Mode, type Preferences } from "./prefs";
export { initTheme, setTheme } from "./theme";
export { shortcutOf };

/** An accelerator as this desktop writes it: Ctrl+Shift+S. */
export const displayAccelerator = (accel: string): string => displayOn(accel, platformGuess());

/** " (Ctrl+O)" for an action with an accelerator, else nothing. */
export function hint(p: Pick<Preferences, "shortcuts">, id: string): string {
  const text = displayAccelerator(shortcutOf(p, id));
  return text ? ` (${text})` : "";
}
