import { describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS, normalisePreferences } from "./prefs";

describe("normalisePreferences", () => {
  it("fills every default into an empty record, keys in order", () => {
    const p = normalisePreferences({});
    expect(Object.keys(p)).toEqual([
      "mode", "quitWhenAllClosed", "mcpEnabled", "iconStyle", "theme", "updates", "shortcuts", "defaults",
    ]);
    expect(p).toMatchObject({
      mode: null,
      quitWhenAllClosed: true,
      mcpEnabled: true,
      iconStyle: "color",
      theme: "system",
      updates: { check_on_launch: true, check_periodically: true, install_automatically: false },
      shortcuts: {},
    });
    expect(p.defaults).toEqual(DEFAULT_SETTINGS);
    expect(Object.keys(p.defaults)).toHaveLength(23);
  });

  it.each([5, "x", null, [1, 2], true])("treats the non-object %j as empty", (stored) => {
    expect(normalisePreferences(stored)).toEqual(normalisePreferences({}));
  });

  it.each([
    ["mode", "Lite", null],
    ["mode", "pro", "pro"],
    ["mcpEnabled", 0, true],
    ["mcpEnabled", "no", true],
    ["mcpEnabled", false, false],
    ["quitWhenAllClosed", null, true],
    ["iconStyle", "MONO", "color"],
    ["iconStyle", "mono", "mono"],
    ["theme", "Dark", "system"],
    ["theme", "dark", "dark"],
  ])("%s stored as %j becomes %j", (key, stored, expected) => {
    expect(normalisePreferences({ [key]: stored })[key as "mode"]).toEqual(expected);
  });

  it.each([
    [false, "hide"],
    ["visible", "remember"],
    ["show", "show"],
    [undefined, "remember"],
  ])("defaults.inspector %j becomes %j", (stored, expected) => {
    expect(normalisePreferences({ defaults: { inspector: stored } }).defaults.inspector).toBe(expected);
  });

  it("keeps unknown members of updates and defaults, drops unknown top-level keys", () => {
    const p = normalisePreferences({
      legacy: 1,
      updates: { install_automatically: true, channel: "beta" },
      defaults: { colors: 64, future: "x" },
    });
    expect(p).not.toHaveProperty("legacy");
    expect(p.updates).toEqual({
      check_on_launch: true, check_periodically: true, install_automatically: true, channel: "beta",
    });
    expect(p.defaults.colors).toBe(64);
    expect(p.defaults.future).toBe("x");
    expect(p.defaults.method).toBe("pngquant");
  });

  it("keeps a removed (empty) shortcut and drops accelerators that are not text", () => {
    const p = normalisePreferences({ shortcuts: { open: "", save: 5, zoomIn: "CmdOrCtrl+K" } });
    expect(p.shortcuts).toEqual({ open: "", zoomIn: "CmdOrCtrl+K" });
  });

  it("does not let a stored __proto__ reach the record's prototype", () => {
    const p = normalisePreferences(JSON.parse('{"shortcuts":{"__proto__":{"x":"y"}},"defaults":{"__proto__":{"x":1}}}'));
    expect(Object.getPrototypeOf(p.shortcuts)).toBe(Object.prototype);
    expect(Object.getPrototypeOf(p.defaults)).toBe(Object.prototype);
  });
});
