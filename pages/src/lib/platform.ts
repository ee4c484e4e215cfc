// Which desktop the pages run on, for key names and small layout differences.
import { osPlatform } from "./shell";

export type Platform = "macos" | "windows" | "linux";

/** A guess from the user agent, used when the shell cannot say. */
export function platformFromUserAgent(ua: string): Platform {
  if (/Mac OS X|Macintosh/i.test(ua)) return "macos";
  if (/Windows/i.test(ua)) return "windows";
  return "linux";
}

let cached: Promise<Platform> | null = null;

export function platform(): Promise<Platform> {
  cached ??= osPlatform().then(
    (name) => (name === "macos" || name === "windows" ? name : "linux") as Platform,
    () => platformFromUserAgent(typeof navigator !== "undefined" ? navigator.userAgent : ""),
  );
  return cached;
}

/** The synchronous guess, for code that cannot wait (key handlers before the answer). */
export function platformGuess(): Platform {
  return platformFromUserAgent(typeof navigator !== "undefined" ? navigator.userAgent : "");
}
