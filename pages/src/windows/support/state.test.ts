import { beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../../lib/shell", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  getCurrentWindow: () => ({ close: () => Promise.resolve() }),
  listen: () => Promise.resolve(() => {}),
  onDragDrop: () => Promise.resolve(() => {}),
  openUrl: () => Promise.resolve(),
  readDroppedFile: () => Promise.reject("no"),
  setTheme: () => Promise.resolve(),
}));

const { support } = await import("./state.svelte");
const { TEXTS } = await import("./rules");

const details = (image: object | null) => ({
  app_version: "1.0.2",
  os: "Linux (x86_64)",
  install_id: "abc",
  diagnostics: "log",
  image,
  max_image_bytes: 3_000_000,
  max_attached_bytes: 4_000_000,
});
const openImage = { format: "PNG", width: 10, height: 10, bytes: 2_500_000, too_large: false };

function shot(bytes: number) {
  return { id: bytes, name: "a.png", type: "image/png", data: "AA==", preview: "", bytes, width: 1, height: 1 };
}

beforeEach(() => {
  invoke.mockReset();
  Object.assign(support, {
    name: "Ann",
    email: " ann@example.com ",
    message: "The app stops when I open a TIFF.",
    details: details(openImage),
    sendDetails: true,
    sendImage: true,
    shots: [],
    preparing: 0,
    sending: false,
    sent: false,
    notice: "",
    noticeKind: "",
    invalid: "",
  });
});

describe("send", () => {
  it("sends the fields as typed, once per click even when clicked again mid-send", async () => {
    let finish!: () => void;
    invoke.mockReturnValue(new Promise<void>((r) => (finish = r)));
    support.shots = [shot(1000)];
    const first = support.send();
    const second = support.send();
    expect(support.sending).toBe(true);
    finish();
    await Promise.all([first, second]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith("send_support", {
      request: {
        name: "Ann",
        email: " ann@example.com ",
        message: "The app stops when I open a TIFF.",
        screenshots: [{ name: "a.png", type: "image/png", data: "AA==" }],
        details: true,
        image: true,
      },
    });
    expect(support).toMatchObject({ sent: true, sending: false, sentTo: "ann@example.com" });
  });

  it("shows the service's refusal as an error notice, cleared by typing in any field", async () => {
    invoke.mockRejectedValue("<b>Rate limited</b>");
    await support.send();
    expect(support).toMatchObject({ sent: false, sending: false, notice: "<b>Rate limited</b>", noticeKind: "error" });
    support.edited("name");
    expect(support.notice).toBe("");
  });

  it("stops at the first problem, marks the field, and clears it only when that field changes", async () => {
    support.email = "ann@example";
    await support.send();
    expect(support).toMatchObject({ notice: TEXTS.email, noticeKind: "fix", invalid: "email" });
    support.edited("message");
    expect(support.notice).toBe(TEXTS.email);
    support.edited("email");
    expect(support.notice).toBe("");
    expect(invoke).not.toHaveBeenCalled();
  });

  it("refuses screenshots and image too large together, but not without the image", async () => {
    support.shots = [shot(1_000_000), shot(1_000_001)];
    await support.send();
    expect(support.notice).toBe(TEXTS.together);
    expect(invoke).not.toHaveBeenCalled();
    support.sendImage = false;
    invoke.mockResolvedValue(null);
    await support.send();
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it("waits for screenshots still being prepared", async () => {
    support.preparing = 1;
    await support.send();
    expect(support.notice).toBe(TEXTS.preparing);
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe("loadDetails", () => {
  it("unticks the image when it is gone or too large, and reports a failure", async () => {
    invoke.mockResolvedValueOnce(details(null));
    await support.loadDetails();
    expect(support.sendImage).toBe(false);

    support.sendImage = true;
    invoke.mockResolvedValueOnce(details({ ...openImage, too_large: true }));
    await support.loadDetails();
    expect(support.sendImage).toBe(false);

    invoke.mockRejectedValueOnce("busy");
    await support.loadDetails();
    expect(support).toMatchObject({ details: null, notice: "The app's details couldn't be read: busy" });
  });
});

describe("addShots", () => {
  it("takes only what fits and says so", async () => {
    support.shots = [shot(1), shot(2)];
    const files = ["x.txt", "y.txt"].map((n) => new File(["x"], n, { type: "text/plain" }));
    await support.addShots(files);
    // One place was free: that file was tried (and refused as no image), the other turned away.
    expect(support.notice).toBe("x.txt isn't an image.");
    expect(support.preparing).toBe(0);

    support.shots = [shot(1), shot(2), shot(3)];
    await support.addShots(files.slice(0, 1));
    expect(support.notice).toBe(TEXTS.tooMany);
  });
});
