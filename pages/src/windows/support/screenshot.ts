// Screenshots are made small in the page before they are sent: scaled to at most 2000 pixels on
// the long side and re-encoded (PNG, or JPEG on white when the PNG is too big), which also drops
// whatever metadata the file carried. The drawing and encoding sit behind `Raster`, so the
// decisions here run in tests without a canvas.

export const MAX_SIDE = 2000;
export const MAX_SHOT_BYTES = 1_200_000;
export const JPEG_QUALITY = 0.85;
export const MAX_ATTEMPTS = 5;
export const SHRINK = 0.75;

export type ShotType = "image/png" | "image/jpeg";

/** A decoded picture that can be drawn at a size and encoded. */
export interface Bitmap {
  readonly width: number;
  readonly height: number;
  /** The picture drawn at width × height and encoded; JPEG is painted on white. null when the
   *  encoder gives nothing. */
  encode(width: number, height: number, type: ShotType, quality?: number): Promise<Blob | null>;
  close(): void;
}

export interface Raster {
  /** Rejects when the file is not a picture it can read. */
  decode(file: Blob): Promise<Bitmap>;
}

export interface PreparedShot {
  name: string;
  type: ShotType;
  blob: Blob;
  width: number;
  height: number;
}

export class ShotError extends Error {}

/** A file's own name, or a stand-in for the messages. */
export function displayName(file: { name?: string }): string {
  return file.name ? file.name : "That file";
}

export async function prepareScreenshot(file: Blob & { name?: string }, raster: Raster): Promise<PreparedShot> {
  const name = displayName(file);
  if (!file.type.startsWith("image/")) throw new ShotError(`${name} isn't an image.`);
  let bitmap: Bitmap;
  try {
    bitmap = await raster.decode(file);
  } catch {
    throw new ShotError(`${name} couldn't be read as an image. Try a PNG or JPEG.`);
  }
  try {
    let scale = Math.min(1, MAX_SIDE / Math.max(bitmap.width, bitmap.height));
    for (let attempt = 0; attempt < MAX_ATTEMPTS; attempt++) {
      const width = Math.max(1, Math.round(bitmap.width * scale));
      const height = Math.max(1, Math.round(bitmap.height * scale));
      let type: ShotType = "image/png";
      let blob = await encodeOrNull(bitmap, width, height, type);
      if (!blob || blob.size > MAX_SHOT_BYTES) {
        type = "image/jpeg";
        blob = await encodeOrNull(bitmap, width, height, type, JPEG_QUALITY);
      }
      if (blob && blob.size <= MAX_SHOT_BYTES) {
        const ext = type === "image/jpeg" ? "jpg" : "png";
        return { name: file.name || `screenshot.${ext}`, type, blob, width, height };
      }
      scale *= SHRINK;
    }
  } finally {
    bitmap.close();
  }
  throw new ShotError(`${name} is too large to send, even made smaller.`);
}

async function encodeOrNull(bitmap: Bitmap, w: number, h: number, type: ShotType, quality?: number): Promise<Blob | null> {
  try {
    return await bitmap.encode(w, h, type, quality);
  } catch {
    return null;
  }
}

/** Standard Base64 with padding. */
export function toBase64(bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

// ---- the page's raster: a canvas ------------------------------------------------------------

export const canvasRaster: Raster = {
  async decode(file) {
    const image = await createImageBitmap(file);
    if (image.width < 1 || image.height < 1) {
      image.close();
      throw new Error("empty image");
    }
    return {
      width: image.width,
      height: image.height,
      encode: (w, h, type, quality) => drawAndEncode(image, w, h, type, quality),
      close: () => image.close(),
    };
  },
};

function drawAndEncode(image: ImageBitmap, w: number, h: number, type: ShotType, quality?: number): Promise<Blob | null> {
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext("2d");
  if (!ctx) return Promise.resolve(null);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(image, 0, 0, w, h);
  if (type === "image/jpeg") {
    // JPEG has no transparency: what was see-through becomes white, not black.
    ctx.globalCompositeOperation = "destination-over";
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, w, h);
  }
  return new Promise((resolve) => {
    canvas.toBlob((blob) => {
      canvas.width = canvas.height = 0; // free the backing store now, not at collection
      resolve(blob);
    }, type, quality);
  });
}

/** The media type of a dropped file, from its name (drops arrive as paths). */
export function mediaTypeOf(fileName: string): string {
  const ext = fileName.toLowerCase().match(/\.([a-z0-9]+)$/)?.[1] ?? "";
  return MEDIA_TYPES[ext] ?? "";
}

const MEDIA_TYPES: Record<string, string> = {
  png: "image/png",
  apng: "image/apng",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  jpe: "image/jpeg",
  jfif: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  avif: "image/avif",
  heic: "image/heic",
  heif: "image/heif",
  bmp: "image/bmp",
  tif: "image/tiff",
  tiff: "image/tiff",
  ico: "image/x-icon",
  svg: "image/svg+xml",
};
