import builtIn from "../../../CHANGELOG.md?raw";
import { describe, expect, it } from "vitest";
import {
  breakingChangesBetween, breakingChangesOf, escapeHtml, inlineMarkup, renderChangelog, renderDate, renderRelease,
} from "./changelog";

describe("inline markup", () => {
  it.each([
    ["<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"],
    ["**<b onclick=\"x\">hi</b>**", "<strong>&lt;b onclick=&quot;x&quot;&gt;hi&lt;/b&gt;</strong>"],
    ["`<script>` & **`a**b`**", "<code>&lt;script&gt;</code> &amp; <strong><code>a**b</code></strong>"],
    ["a `b", "a `b"],
    ["`a` and `b", "<code>a</code> and `b"],
    ["```", "```"],
    ["**open", "**open"],
    ["** spaced **", "** spaced **"],
    ["**a** and **b**", "<strong>a</strong> and <strong>b</strong>"],
    ["nul\u0000 0\u0000 text", "nul 0 text"],
  ])("%j", (text, html) => {
    expect(inlineMarkup(text)).toBe(html);
  });

  it("escapes the four characters", () => {
    expect(escapeHtml(`&<>"'`)).toBe("&amp;&lt;&gt;&quot;'");
  });
});

describe("dates", () => {
  it.each([
    ["2026-12-04", `<time datetime="2026-12-04">Dec. 4<sup>th</sup>, 2026</time>`],
    ["2026-05-01", `<time datetime="2026-05-01">May 1<sup>st</sup>, 2026</time>`],
    ["2026-01-22", `<time datetime="2026-01-22">Jan. 22<sup>nd</sup>, 2026</time>`],
    ["2026-03-23", `<time datetime="2026-03-23">Mar. 23<sup>rd</sup>, 2026</time>`],
    ["2026-09-11", `<time datetime="2026-09-11">Sep. 11<sup>th</sup>, 2026</time>`],
    ["2026-09-12", `<time datetime="2026-09-12">Sep. 12<sup>th</sup>, 2026</time>`],
    ["2026-09-13", `<time datetime="2026-09-13">Sep. 13<sup>th</sup>, 2026</time>`],
    ["2026-13-01", "2026-13-01"],
    ["soon <b>", "soon &lt;b&gt;"],
  ])("%s", (date, html) => {
    expect(renderDate(date)).toBe(html);
  });
});

const LOG = [
  "# Changelog",
  "Maintainers' notes, never shown.",
  "## Unreleased",
  "",
  "## 1.3.0 - 2027-02-01",
  "### Breaking",
  "- Dropped 1.3 thing",
  "## 1.2.0 - 2027-01-12",
  "Faster and **safer**.",
  "### Breaking",
  "- Settings `foo` renamed",
  "- Old presets removed",
  "New",
  "- A thing that wraps onto",
  "  a second line",
  "### Docs",
  "- Docs item hidden",
  "### Fixed",
  "- <img src=x onerror=alert(1)>",
  "## 1.1.0 - 2026-12-20",
  "### Breaking",
  "- Minimum OS raised",
  "## 1.0.1 - 2026-12-11",
  "### Internal",
  "- Refactor",
  "### Docs",
  "- Readme",
  "## 1.0.0 - 2026-12-01",
  "### Breaking",
  "- First break",
].join("\r\n");

describe("renderChangelog", () => {
  const html = renderChangelog(LOG);

  it("skips an empty Unreleased block and keeps the text's order", () => {
    expect(html).not.toContain("Unreleased");
    expect(html).not.toContain("never shown");
    const order = ["1.3.0", "1.2.0", "1.1.0", "1.0.1", "1.0.0"].map((v) => html.indexOf(`Version ${v}`));
    expect(order).toEqual([...order].sort((a, b) => a - b));
    expect(order[0]).toBeGreaterThanOrEqual(0);
  });

  it("renders a release: headline, sections, breaking block, joined wrapped items, hidden Docs", () => {
    const release = html.slice(html.indexOf("Version 1.2.0"), html.indexOf("Version 1.1.0"));
    expect(release).toContain(`<p class="headline">Faster and <strong>safer</strong>.</p>`);
    expect(release).toContain(
      `<div class="breaking"><h3>Breaking</h3><ul><li>Settings <code>foo</code> renamed</li><li>Old presets removed</li></ul></div><h3>New</h3>`,
    );
    expect(release).toContain("<li>A thing that wraps onto a second line</li>");
    expect(release).not.toContain("Docs");
    expect(release).toContain("<li>&lt;img src=x onerror=alert(1)&gt;</li>");
    expect(html).not.toContain("<img");
  });

  it("shows the maintenance note for a release with only Internal and Docs items", () => {
    const release = html.slice(html.indexOf("Version 1.0.1"), html.indexOf("Version 1.0.0"));
    expect(release).toContain("Under-the-hood improvements and internal maintenance");
    expect(release).not.toContain("Refactor");
  });

  it("escapes a heading that is not a version", () => {
    expect(renderChangelog("## <b>Next</b>\n- x")).toBe(
      `<section class="release"><h2>&lt;b&gt;Next&lt;/b&gt;</h2><ul><li>x</li></ul></section>`,
    );
  });

  it("renders the built-in change log", () => {
    const out = renderChangelog(builtIn);
    expect(out).toContain("Version 1.0.2");
    expect(out).not.toContain("Internal");
  });
});

describe("renderRelease", () => {
  it("renders the feed's notes under the version heading", () => {
    expect(renderRelease("1.2.0", "2027-01-12", "Quicker.\n### Fixed\n- `x` **y**")).toBe(
      `<section class="release"><h2>Version 1.2.0 <span class="release-date"><time datetime="2027-01-12">Jan. 12<sup>th</sup>, 2027</time></span></h2>` +
        `<p class="headline">Quicker.</p><h3>Fixed</h3><ul><li><code>x</code> <strong>y</strong></li></ul></section>`,
    );
  });

  it.each(["", "  \n", "### Internal\n- hidden"])("says there are no notes for %j", (notes) => {
    expect(renderRelease("1.2.0", "", notes)).toContain("<p>No release notes.</p>");
  });
});

describe("breaking changes", () => {
  it("collects the releases after the installed one up to the new one, newest first", () => {
    expect(breakingChangesBetween(LOG, "1.0.0", "1.2.0")).toEqual([
      { version: "1.2.0", items: ["Settings `foo` renamed", "Old presets removed"] },
      { version: "1.1.0", items: ["Minimum OS raised"] },
    ]);
    expect(breakingChangesBetween(LOG, "1.2.0", "1.2.0")).toEqual([]);
  });

  it("reads one release's feed notes", () => {
    expect(breakingChangesOf("2.0.0", "Big.\nBreaking\n- One\nNew\n- Two")).toEqual({ version: "2.0.0", items: ["One"] });
    expect(breakingChangesOf("2.0.0", "New\n- Two")).toBeNull();
  });
});
