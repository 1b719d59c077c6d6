import type { BootstrapData, NewsItem, PrimaryActionState } from '../../src/types';

export function newsItem(n: number, extra: Partial<NewsItem> = {}): NewsItem {
  return {
    id: `pr-${n}`,
    title: `Update number ${n}`,
    date: `2025-01-0${n}`,
    excerpt: `Excerpt ${n}`,
    prNumber: 100 + n,
    prUrl: `https://example.test/pull/${100 + n}`,
    prBody: null,
    prBodyMarkdown: `Body of item ${n}`,
    media: [],
    prAuthor: 'builder',
    mergedAt: '2025-01-02T03:04:05Z',
    ...extra,
  };
}

export function bootstrap(extra: { autoUpdate?: boolean; news?: NewsItem[] } = {}): BootstrapData {
  return {
    data: {
      profiles: [
        { id: 'p-1', name: 'Steve', avatarPath: null, createdAt: '2025-01-01' },
        { id: 'p-2', name: 'Alex', avatarPath: 'blob:gone', createdAt: '2025-01-02' },
      ],
      settings: {
        autoUpdate: extra.autoUpdate ?? false,
        closeOnLaunch: true,
        installPath: 'D:/Games/vox',
        releaseChannel: 'nightly',
        updateUrl: 'https://example.test/u',
        releaseApiUrl: 'https://example.test/r',
        worldExportPaths: ['D:/A', 'E:/B'],
      },
      news: extra.news ?? [newsItem(1)],
      launcher: {
        status: 'Game installed',
        activeProfileId: 'p-2',
        installedVersion: 'n1',
        installedFilePath: null,
        installedBuildMarker: null,
        isPlaying: false,
        runningPid: null,
      },
    },
  };
}

export function actionState(extra: Partial<PrimaryActionState> = {}): PrimaryActionState {
  return {
    action: 'play',
    label: 'play',
    installed: true,
    updateAvailable: false,
    installedVersion: 'n1',
    latestVersion: 'n2',
    ...extra,
  };
}
