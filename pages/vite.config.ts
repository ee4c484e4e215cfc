import { readdirSync } from "node:fs";
import { resolve } from "node:path";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { defineConfig } from "vitest/config";

// Every `<window>.html` at this folder's top is one window's entry: adding a window needs no edit here.
const entries = Object.fromEntries(
  readdirSync(import.meta.dirname)
    .filter((f) => f.endsWith(".html"))
    .map((f) => [f.slice(0, -5), resolve(import.meta.dirname, f)]),
);

export default defineConfig({
  plugins: [svelte()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The pages are served from compiled-in assets and allow no inline script. No preload links: WebKit does not match them to the module loads over our scheme, so every
    // shared chunk was fetched twice.
    modulePreload: false,
    assetsInlineLimit: 0,
    target: "safari16",
    rollupOptions: { input: entries },
  },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
  },
});
