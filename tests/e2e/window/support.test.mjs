// Contact Support in the real program: the window beside the main one, brought forward with new
// diagnostics, and a message checked, sent to a local HTTPS server and confirmed.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { geometry, launch, sleep, title, until, windowOf, windowsOf } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, "../../..");

/** The local HTTPS server of the network tests, with a certificate trusted only through the CA file. */
async function contactServer() {
  const dir = mkdtempSync(join(tmpdir(), "ombrisk-support-"));
  const [cert, key, log] = ["cert.pem", "key.pem", "requests.jsonl"].map((f) => join(dir, f));
  execFileSync("openssl", [
    "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert,
  ], { stdio: "ignore" });
  const server = spawn("python3", [join(repo, "tests/common/https_server.py"), cert, key, log], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  let out = "";
  server.stdout.on("data", (d) => (out += d));
  const port = await until("the contact server", () => out.match(/^(\d+)\n/)?.[1]);
  return {
    env: { OMBRISK_SUPPORT_URL: `https://127.0.0.1:${port}/accept`, OMBRISK_CA_FILE: cert },
    requests: () => {
      try {
        return readFileSync(log, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
      } catch {
        return [];
      }
    },
    stop: () => server.kill(),
  };
}

/** Drives the support window's page; the session starts on the main window's. */
async function toSupportPage(browser) {
  const main = await browser.getWindowHandle();
  const handle = await until("the support page", async () =>
    (await browser.getWindowHandles()).find((h) => h !== main),
  );
  await browser.switchToWindow(handle);
  await browser.$("form").waitForExist({ timeout: 10000 });
  return main;
}

async function shownDiagnostics(browser) {
  await browser.$("button=Show what is sent").click();
  const text = await browser.$("[role=dialog] pre").getText();
  await browser.$("[role=dialog]").$("button=Close").click();
  return text;
}

const centreX = (g) => g.x + g.width / 2;

/** Pastes a noisy 4000 × 3000 picture into the page, as a clipboard with an image file would. */
function pasteLargePicture(browser) {
  return browser.executeAsync((done) => {
    const canvas = document.createElement("canvas");
    canvas.width = 4000;
    canvas.height = 3000;
    const ctx = canvas.getContext("2d");
    const noise = ctx.createImageData(4000, 3000);
    for (let i = 0; i < noise.data.length; i++) noise.data[i] = (i * 2654435761) >>> 24;
    ctx.putImageData(noise, 0, 0);
    canvas.toBlob((blob) => {
      const clipboard = new DataTransfer();
      clipboard.items.add(new File([blob], "noise.png", { type: "image/png" }));
      const e = new ClipboardEvent("paste", { clipboardData: clipboard, bubbles: true, cancelable: true });
      window.dispatchEvent(e);
      done(e.defaultPrevented);
    }, "image/png");
  });
}

test("show_support opens the window over the main one, and a second call brings it forward with new diagnostics", async () => {
  const s = await launch();
  try {
    await s.invoke("show_main_window");
    const mainId = await windowOf("main", { visible: true });
    const main = await geometry(mainId);
    assert.deepEqual(await s.invoke("show_support", { context: { diagnostics: "first run" } }), { ok: true, value: null });

    // Hidden at creation; the page shows it once it has sized itself.
    const id = await windowOf("support", { visible: true });
    assert.equal(await title(id), "Contact Support");
    const g = await geometry(id);
    assert.equal(g.width, 560);
    assert.ok(Math.abs(centreX(g) - centreX(main)) <= 1, `centred over main: ${centreX(g)} vs ${centreX(main)}`);
    assert.equal(g.y, Math.round(main.y + (main.height - 640) / 2));

    const b = s.browser;
    await toSupportPage(b);
    assert.equal(await shownDiagnostics(b), "first run");
    assert.equal(await b.$("p=No image is open, so none can be attached.").isExisting(), true);
    await b.$("textarea").setValue("Typed before the second call.");

    assert.deepEqual(
      await s.invoke("show_support", { context: { diagnostics: "second run" } }),
      { ok: true, value: null },
    );
    assert.deepEqual(await windowsOf("support"), [id], "the same window, not a second one");
    await until("the new diagnostics", async () => (await shownDiagnostics(b)) === "second run");
    assert.equal(await b.$("textarea").getValue(), "Typed before the second call.");
  } finally {
    await s.close();
  }
});

test("the form is checked, then the message and the open image reach the service", async () => {
  const server = await contactServer();
  const s = await launch({ env: server.env });
  try {
    await s.invoke("show_main_window");
    await windowOf("main", { visible: true });
    const imagePath = join(repo, "tests/data/load/rgba.png");
    const opened = await s.invoke("open_image", { path: imagePath });
    assert.equal(opened.ok, true, JSON.stringify(opened));
    await s.invoke("show_support", { context: { diagnostics: "Image: rgba.png", docId: opened.value.id } });
    await windowOf("support", { visible: true });

    const b = s.browser;
    await toSupportPage(b);
    const notice = () => b.$("[role=alert]").getText();
    const send = b.$("button[type=submit]");

    await send.click();
    assert.equal(await notice(), "Please enter your name.");
    await b.$("input[autocomplete=name]").setValue("  Ann Example ");
    assert.equal(await notice(), "", "editing the blamed field clears its notice");
    await b.$("input[type=email]").setValue("ann@example");
    await send.click();
    assert.equal(await notice(), "Please enter a valid email address, so we can answer.");
    await b.$("input[type=email]").setValue("ann@example.com");
    await b.$("textarea").setValue(" too short ");
    await send.click();
    assert.equal(await notice(), "Please write a little more in your message.");
    await b.$("textarea").setValue("The preview stays blank after opening this file.");

    // A pasted screenshot is made smaller in the page before it goes: noise does not compress,
    // so it also takes the steps down by 0.75 until it fits.
    assert.equal(await pasteLargePicture(b), true, "the paste is taken");
    await b.$(".caption").waitForExist({ timeout: 20000 });
    const caption = await b.$(".caption").getProperty("textContent");
    const [, w, h] = caption.match(/^(\d+) × (\d+), \d+ KB$/) ?? [];
    assert.ok(["2000x1500", "1500x1125", "1125x844", "844x633", "633x475"].includes(`${w}x${h}`), caption);

    const attach = b.$("label=The image you have open").$("input");
    await attach.scrollIntoView({ block: "center" });
    await attach.click();
    assert.equal(await attach.isSelected(), true);
    await send.click();
    await b.$("h1=Thanks, your message was sent.").waitForExist({ timeout: 15000 });
    assert.match(await b.$(".sent p").getText(), /^You'll get an answer at ann@example\.com, usually within a few days\.$/);

    const posts = server.requests();
    assert.equal(posts.length, 1, "one send per click");
    assert.equal(posts[0].path, "/accept/api/contact");
    const body = JSON.parse(posts[0].body);
    assert.equal(body.name, "Ann Example");
    assert.equal(body.email, "ann@example.com");
    assert.equal(body.log, "Image: rgba.png");
    assert.equal(body.screenshots.length, 1);
    const [shot] = body.screenshots;
    const bytes = Buffer.from(shot.data, "base64");
    assert.ok(bytes.length <= 1_200_000, `${bytes.length} bytes`);
    if (shot.type === "image/png") {
      assert.equal(shot.name, "noise.png");
      assert.deepEqual([bytes.readUInt32BE(16), bytes.readUInt32BE(20)], [Number(w), Number(h)]);
    } else {
      assert.equal(shot.type, "image/jpeg");
      assert.deepEqual([...bytes.subarray(0, 2)], [0xff, 0xd8]);
    }
    assert.equal(Buffer.from(body.image.data, "base64").equals(readFileSync(imagePath)), true, "the image's bytes");

    // Send Another: back to the form, message cleared, the name and address kept.
    await b.$("button=Send Another").click();
    await b.$("form").waitForExist();
    assert.equal(await b.$("textarea").getValue(), "");
    assert.equal(await b.$("input[autocomplete=name]").getValue(), "  Ann Example ");
    await sleep(100);
  } finally {
    await s.close();
    server.stop();
  }
});
