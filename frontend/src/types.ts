// Records exchanged with the host (camelCase keys, optional fields as null).

export interface Profile {
  id: string;
  name: string;
  avatarPath?: string | null;
  createdAt: string;
}

export interface CreateProfileInput {
  name: string;
  avatarPath: string | null;
}

export interface UpdateProfileInput {
  profileId: string;
  name: string;
  avatarPath: string | null;
}

export interface LauncherSettings {
  autoUpdate: boolean;
  closeOnLaunch: boolean;
  installPath: string;
  releaseChannel: string;
  updateUrl: string;
  releaseApiUrl: string;
  worldExportPaths?: string[] | null;
}

export interface LauncherState {
  status?: string | null;
  activeProfileId?: string | null;
  installedVersion?: string | null;
  installedFilePath?: string | null;
  installedBuildMarker?: string | null;
  isPlaying?: boolean | null;
  runningPid?: number | null;
}

export interface NewsMediaItem {
  type: string;
  url: string;
  alt?: string | null;
}

export interface NewsItem {
  id: string;
  title: string;
  date: string;
  excerpt: string;
  prNumber?: number | null;
  prUrl?: string | null;
  prBody?: string | null;
  prBodyMarkdown?: string | null;
  media?: NewsMediaItem[] | null;
  prAuthor?: string | null;
  mergedAt?: string | null;
}

export interface AppData {
  profiles?: Profile[] | null;
  settings?: Partial<LauncherSettings> | null;
  news?: NewsItem[] | null;
  launcher?: LauncherState | null;
}

export interface BootstrapData {
  data?: AppData | null;
}

export interface PrimaryActionState {
  action: string;
  label: string;
  installed: boolean;
  updateAvailable: boolean;
  installedVersion?: string | null;
  latestVersion?: string | null;
}

export interface NightlyDownloadResult {
  downloaded: boolean;
  version: string;
  filePath: string;
  status: string;
}

export interface ExportWorldsResult {
  exportedPaths: string[];
  sourcePath: string;
  status: string;
}

export interface LaunchRequest {
  profileId: string | null;
}

export interface LaunchResult {
  launched: boolean;
  status: string;
}

export interface LauncherUpdateCheck {
  available: boolean;
  currentVersion: string;
  version?: string | null;
  notes?: string | null;
}

export interface LauncherUpdateResult {
  updated: boolean;
  status: string;
}

export interface DownloadProgressPayload {
  stage: string;
  downloadedBytes: number;
  totalBytes?: number | null;
  progress?: number | null;
  message: string;
}

export interface GameStatePayload {
  isPlaying: boolean;
  status: string;
}

export interface LauncherUpdateProgressPayload {
  downloadedBytes: number;
  totalBytes?: number | null;
  progress?: number | null;
  message: string;
}

export interface SettingsPatch {
  autoUpdate: boolean;
  closeOnLaunch: boolean;
  installPath: string;
  worldExportPaths: string[];
}

/** The page's own form of a profile. */
export interface ProfileEntry {
  id: string;
  name: string;
  avatar: string;
  createdAt: string;
}

export type ViewKey = 'home' | 'orvane' | 'news' | 'profile' | 'settings';

/** What the status bar's progress track shows: a percentage and the line under it. */
export interface Progress {
  value: number;
  details: string;
}
