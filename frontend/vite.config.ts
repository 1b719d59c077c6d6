import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // Everything is embedded in the executable; keep the page and its
    // bridge as plain files with content hashes.
    rollupOptions: {
      output: {
        manualChunks(id: string) {
          if (id.includes('/src/bridge.ts')) return 'bridge';
          if (/node_modules\/(react|react-dom|scheduler)\//.test(id)) return 'react';
          return undefined;
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/unit/setup.ts'],
    css: false,
    // Some cases draw 20,000-element bodies in jsdom (about 2.5 s alone);
    // a shared, loaded machine must not turn that into a failure.
    testTimeout: 30_000,
  },
});
