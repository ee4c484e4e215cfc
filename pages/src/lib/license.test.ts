import gpl from "../windows/license/GPL-3.txt?raw";
import { describe, expect, it } from "vitest";
import { renderLicense } from "./license";

const text = gpl.replace(/\n/g, "\r\n");

describe("renderLicense", () => {
  const html = renderLicense(text);

  it("heads the text, its parts and each numbered section", () => {
    expect(html.startsWith("<h1>GNU GENERAL PUBLIC LICENSE</h1><p class=\"muted\">Version 3, 29 June 2007</p>")).toBe(true);
    for (const h of ["Preamble", "TERMS AND CONDITIONS", "0. Definitions.", "17. Interpretation of Sections 15 and 16.", "END OF TERMS AND CONDITIONS"]) {
      expect(html).toContain(`<h2>${h}</h2>`);
    }
    expect(html.match(/<h2>\d+\. /g)).toHaveLength(18);
  });

  it("keeps the sample notices preformatted and escaped", () => {
    expect(html).toContain("<pre>&lt;one line to give the program's name");
    expect(html).toContain("<pre>&lt;program&gt;  Copyright (C) &lt;year&gt;");
    expect(html).not.toContain("\r");
  });
});
