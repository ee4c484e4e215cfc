// Saving under a name typed without extension: the page adds it, and the file of that name was
// never shown by the dialog, so the page asks before replacing it, and only then.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { launch, sleep, until } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const data = resolve(here, "../../data");

test("fs/exists tells what is at a path, a dangling link included, and refuses a NUL byte", async () => {
  const dir = mkdtempSync(join(tmpdir(), "ombrisk-exists-"));
  writeFileSync(join(dir, "file"), "x");
  symlinkSync(join(dir, "gone"), join(dir, "dangling"));
  const s = await launch({ preferences: { mode: "lite" } });
  try {
    const cases = [
      [join(dir, "file"), true],
      [dir, true],
      [join(dir, "dangling"), true],
      [join(dir, "missing.png"), false],
      ["", false],
    ];
    for (const [path, expected] of cases) {
      assert.deepEqual(await s.shellOp("fs/exists", { path }), { ok: true, value: expected }, path);
    }
    const nul = await s.shellOp("fs/exists", { path: `${join(dir, "file")}\u0000.png` });
    assert.equal(nul.ok, false);
    assert.match(nul.message, /NUL byte/);
    assert.equal((await s.shellOp("fs/exists", {})).ok, false);
  } finally {
    await s.close();
  }
});

test("saving as \"photo\" writes photo.png without a question, and asks before replacing it", async () => {
  const dir = mkdtempSync(join(tmpdir(), "ombrisk-overwrite-"));
  copyFileSync(join(data, "window/photo.png"), join(dir, "source.png"));
  const answers = join(dir, "answers.json");
  writeFileSync(answers, JSON.stringify({ save: [join(dir, "photo"), join(dir, "photo")], message: [false] }));
  const out = join(dir, "photo.png");
  const s = await launch({
    args: [join(dir, "source.png")], env: { OMBRISK_DIALOG_ANSWERS: answers }, preferences: { mode: "pro" },
  });
  try {
    await s.browser.execute(() => {
      const f = window.fetch;
      window.__asked = [];
      window.fetch = (url, init) => {
        if (String(url).endsWith("/shell/dialog/message")) window.__asked.push(JSON.parse(init.body).title);
        return f(url, init);
      };
    });
    const asked = () => s.browser.execute(() => window.__asked);
    const save = async () => (await s.browser.$('[data-action="save"]')).click();
    const ready = () => s.browser.execute(() => !document.querySelector(".spinner") &&
      /Image size: /.test(document.querySelector("[data-status]")?.textContent ?? ""));
    await until("a rendered result", ready, 20000);

    await save();
    await until("the saved file", () => existsSync(out) && statSync(out).size > 0, 20000);
    assert.deepEqual(await asked(), [], "nothing to replace, nothing asked");
    const saved = readFileSync(out);
    await until("the save to end", ready, 20000);

    await save();
    await until("the question", async () => (await asked()).length > 0);
    assert.deepEqual(await asked(), ["Replace the existing file?"]);
    await sleep(500);
    assert.deepEqual(readFileSync(out), saved, "declined: the file is kept");
  } finally {
    await s.close();
  }
});
