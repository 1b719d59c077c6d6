import { useEffect, useMemo, useRef, useState, type ChangeEvent, type ReactNode } from 'react';
import { call, callOrNull, subscribe, type EventName, type HostEvents } from './commands';
import {
  confirmDialog,
  describeError,
  formatDayLabel,
  parseWorldExportText,
  pickFolder,
  readAsDataUrl,
  resolveAvatarSrc,
} from './host';
import { filterNews, HomeCards, HomeRail, NewsDetail, NewsList } from './news';
import {
  HERO_SIZES,
  pictureSrcSet,
  SIDEBAR_ICON_SIZES,
  STAGE_SIZES,
  TOPBAR_ICON_SIZES,
} from './pictures';
import type {
  LaunchResult,
  LauncherUpdateCheck,
  NewsItem,
  PrimaryActionState,
  Profile,
  ProfileEntry,
  ViewKey,
} from './types';

export const navItems: ReadonlyArray<readonly [ViewKey, string]> = [
  ['home', 'Home'],
  ['orvane', 'Voxhollow Orvane Edition'],
  ['news', 'News'],
];

export const viewTitles: Record<ViewKey, string> = {
  home: 'Home',
  orvane: 'Voxhollow Orvane Edition',
  news: 'News',
  profile: 'Profile',
  settings: 'Settings',
};

export const viewIcons: Partial<Record<ViewKey, string>> = {
  home: '/images/nav-home.png',
  orvane: '/images/nav-game.png',
  news: '/images/nav-news.png',
  settings: '/images/nav-settings.png',
};

export const defaultActionState: PrimaryActionState = {
  action: 'download',
  label: 'download',
  installed: false,
  updateAvailable: false,
  installedVersion: null,
  latestVersion: null,
};

export const todayLabel = formatDayLabel(new Date());

export const DEFAULT_INSTALL_PATH = 'C:/VoxhollowConsoles/.voxhollow';
const READY = 'Ready to launch';
const LAUNCH_TICK_MS = 120;
const LAUNCH_STEP = 6;
const LAUNCH_CEILING = 92;
const LAUNCH_MIN_MS = 900;
const LAUNCH_HOLD_MS = 350;

type EditorMessage = { kind: 'idle' | 'error' | 'success'; message: string };
const idleMessage: EditorMessage = { kind: 'idle', message: '' };

function nonEmpty(value: string | null | undefined): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function storedAvatar(value: string | null | undefined): string {
  return value && !value.startsWith('blob:') ? value : '';
}

function toEntry(profile: Profile): ProfileEntry {
  return { id: profile.id, name: profile.name, avatar: profile.avatarPath ?? '', createdAt: profile.createdAt };
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export function ActionButton({
  children,
  variant = 'primary',
  className = '',
  onClick,
  type = 'button',
  disabled = false,
}: {
  children: ReactNode;
  variant?: 'primary' | 'secondary';
  className?: string;
  onClick?: () => void;
  type?: 'button' | 'submit' | 'reset';
  disabled?: boolean;
}) {
  const base = variant === 'secondary' ? 'btn-secondary' : 'btn-primary';
  return (
    <button type={type} className={`${base} ${className}`} onClick={onClick} disabled={disabled}>
      {children}
    </button>
  );
}

export function NavIcon({ view }: { view: ViewKey }) {
  const src = viewIcons[view];
  return (
    <img
      src={src}
      srcSet={pictureSrcSet(src)}
      sizes={SIDEBAR_ICON_SIZES}
      alt=""
      aria-hidden="true"
      className="vx-nav-icon-image"
    />
  );
}

function TrashIcon() {
  return (
    <svg viewBox="0 0 24 24" aria-hidden="true">
      <path fill="currentColor" d="M9 3h6l1 2h4v2H4V5h4l1-2zm1 6h2v9h-2V9zm4 0h2v9h-2V9zM7 9h2v9H7V9z" />
    </svg>
  );
}

const labelClass = 'mt-4 block text-xs uppercase tracking-[0.12em] text-zinc-400';
const firstLabelClass = 'mt-3 block text-xs uppercase tracking-[0.12em] text-zinc-400';
const fieldClass = 'mt-1 w-full border border-black bg-[#121212] px-3 py-2 text-sm outline-none focus:border-vx-blue';
const fileClass = 'mt-1 w-full text-sm';
const smallButtonClass = 'btn-secondary !px-3 !py-2 !text-xs';
const panelClass = 'border border-black bg-[#202020] p-4 text-white shadow-card-left';
const previewClass = 'mt-3 h-20 w-20 rounded-sm border border-black object-cover';
const emptyPreviewClass = 'mt-3 h-20 w-20 rounded-sm border border-black bg-[#131313]';

function Checkbox({
  checked,
  onChange,
  label,
  margin,
}: {
  checked: boolean;
  onChange: () => void;
  label: string;
  margin: string;
}) {
  return (
    <label className={`vx-checkbox text-sm ${margin}`}>
      <input type="checkbox" checked={checked} onChange={onChange} />
      <span className="vx-checkbox-box" aria-hidden="true">
        {checked ? <span className="vx-checkbox-mark" /> : null}
      </span>
      <span>{label}</span>
    </label>
  );
}

export function LauncherPage() {
  const [activeView, setActiveView] = useState<ViewKey>('home');
  const [statusText, setStatusText] = useState(READY);
  const [profiles, setProfiles] = useState<ProfileEntry[]>([
    { id: 'p-1', name: 'Tobrin', avatar: '', createdAt: todayLabel },
  ]);
  const [activeProfileId, setActiveProfileId] = useState('p-1');
  const [newName, setNewName] = useState('');
  const [newAvatar, setNewAvatar] = useState('');
  const [editingId, setEditingId] = useState<string | null>(null);
  const [editName, setEditName] = useState('');
  const [editAvatar, setEditAvatar] = useState('');
  const [editSaving, setEditSaving] = useState(false);
  const [editorMessage, setEditorMessage] = useState<EditorMessage>(idleMessage);
  const [autoUpdate, setAutoUpdate] = useState(true);
  const [closeOnLaunch, setCloseOnLaunch] = useState(false);
  const [installPath, setInstallPath] = useState(DEFAULT_INSTALL_PATH);
  const [worldExportText, setWorldExportText] = useState('');
  const [manualExportDir, setManualExportDir] = useState('');
  const [exporting, setExporting] = useState(false);
  const [news, setNews] = useState<NewsItem[]>([]);
  const [selectedNewsId, setSelectedNewsId] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [actionState, setActionState] = useState<PrimaryActionState>(defaultActionState);
  const [downloading, setDownloading] = useState(false);
  const [downloadProgress, setDownloadProgress] = useState(0);
  const [downloadMessage, setDownloadMessage] = useState('');
  const [launching, setLaunching] = useState(false);
  const [launchProgress, setLaunchProgress] = useState(0);
  const [isPlaying, setIsPlaying] = useState(false);
  const [closing, setClosing] = useState(false);
  const [uninstalling, setUninstalling] = useState(false);
  const [checkingGame, setCheckingGame] = useState(false);
  const [launcherUpdate, setLauncherUpdate] = useState<LauncherUpdateCheck | null>(null);
  const [checkingLauncher, setCheckingLauncher] = useState(false);
  const [installingLauncher, setInstallingLauncher] = useState(false);
  const [launcherProgress, setLauncherProgress] = useState(0);
  const [launcherMessage, setLauncherMessage] = useState('');

  // One automatic launcher update attempt per page life; not drawn.
  const autoUpdateTried = useRef(false);
  const started = useRef(false);

  // ---- derived values ----------------------------------------------------

  const activeProfile = useMemo(
    () => profiles.find((p) => p.id === activeProfileId) ?? profiles[0],
    [profiles, activeProfileId],
  );
  const editingProfile = useMemo(
    () => (editingId === null ? undefined : profiles.find((p) => p.id === editingId)),
    [profiles, editingId],
  );
  const lastProfileOnly = profiles.length <= 1;
  const filteredNews = useMemo(() => filterNews(news, search), [news, search]);
  const selectedNews = useMemo(
    () => (selectedNewsId === null ? undefined : news.find((item) => item.id === selectedNewsId)),
    [news, selectedNewsId],
  );

  let primaryLabel: string;
  if (activeView === 'orvane') primaryLabel = isPlaying ? 'playing' : actionState.label;
  else if (activeView === 'news') primaryLabel = 'refresh';
  else if (activeView === 'profile') primaryLabel = 'create profile';
  else primaryLabel = 'save settings';

  const primaryDisabled =
    activeView === 'orvane' && (isPlaying || downloading || closing || uninstalling || installingLauncher);
  const topPlayDisabled = downloading || launching || closing || uninstalling || installingLauncher;
  const checkUpdatesDisabled = checkingGame || downloading || closing || uninstalling || installingLauncher;
  const uninstallDisabled =
    !actionState.installed || isPlaying || downloading || uninstalling || closing || installingLauncher;
  const progressVisible = downloading || launching || installingLauncher;
  const progressValue = installingLauncher ? launcherProgress : downloading ? downloadProgress : launchProgress;
  const progressDetails = installingLauncher
    ? launcherMessage
    : downloading
      ? downloadMessage
      : 'Launching game...';
  const releaseValue =
    nonEmpty(actionState.latestVersion) ?? nonEmpty(actionState.installedVersion) ?? 'nightly';

  // ---- actions -----------------------------------------------------------

  const takeActionState = (state: PrimaryActionState) => {
    setActionState(state);
    if (state.label === 'playing') setIsPlaying(true);
  };

  const refreshActionState = async () => {
    const state = await callOrNull('get_primary_action_state');
    if (state) takeActionState(state);
  };

  const onCheckUpdates = async () => {
    setCheckingGame(true);
    setStatusText('Checking for updates...');
    try {
      const state = await callOrNull('check_for_updates');
      if (!state) {
        setStatusText('Unable to check updates right now.');
        return;
      }
      takeActionState(state);
      if (!state.installed) setStatusText('Game is not installed yet.');
      else if (state.updateAvailable)
        setStatusText(`Update available: ${nonEmpty(state.latestVersion) ?? 'nightly'}`);
      else
        setStatusText(
          `You are up to date (${nonEmpty(state.latestVersion) ?? nonEmpty(state.installedVersion) ?? 'nightly'}).`,
        );
    } finally {
      setCheckingGame(false);
    }
  };

  const onCheckLauncherUpdate = async (silentIfNone = false): Promise<LauncherUpdateCheck | null> => {
    setCheckingLauncher(true);
    try {
      const result = await callOrNull('check_launcher_update');
      if (!result) {
        if (!silentIfNone) setStatusText('Unable to check launcher update right now.');
        return null;
      }
      setLauncherUpdate(result);
      if (result.available) setStatusText(`Launcher update available: ${result.version || 'new version'}.`);
      else if (!silentIfNone) setStatusText(`Launcher is up to date (${result.currentVersion}).`);
      return result;
    } finally {
      setCheckingLauncher(false);
    }
  };

  const onInstallLauncherUpdate = async (automatic = false) => {
    setInstallingLauncher(true);
    setLauncherProgress(0);
    setLauncherMessage('Preparing launcher update...');
    setStatusText(automatic ? 'Auto update: installing launcher update...' : 'Installing launcher update...');
    try {
      const result = await call('install_launcher_update');
      if (result && !result.updated) setLauncherUpdate((prev) => (prev ? { ...prev, available: false } : prev));
      setStatusText(result?.status ?? '');
    } catch (error) {
      setStatusText(`Launcher update failed: ${describeError(error)}`);
    } finally {
      setInstallingLauncher(false);
      setLauncherProgress(0);
      setLauncherMessage('');
    }
  };

  const chosenFile = (event: ChangeEvent<HTMLInputElement>): File | undefined => event.target.files?.[0];

  const onNewAvatarChosen = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = chosenFile(event);
    if (!file) return;
    try {
      const url = await readAsDataUrl(file);
      setNewAvatar(url);
      setStatusText('Avatar selected and ready to save.');
    } catch {
      setStatusText('Unable to read selected avatar file.');
    }
  };

  const onEditAvatarChosen = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = chosenFile(event);
    if (!file) return;
    try {
      const url = await readAsDataUrl(file);
      setEditAvatar(url);
      setEditorMessage(idleMessage);
      setStatusText('New avatar selected for profile editor.');
    } catch {
      setEditorMessage({ kind: 'error', message: 'Unable to read avatar file.' });
      setStatusText('Unable to read avatar file.');
    }
  };

  const onCreateProfile = async () => {
    const name = newName.trim();
    if (name === '') {
      setStatusText('Insert a valid profile name.');
      return;
    }
    const avatar = newAvatar;
    const created = await callOrNull('create_profile', {
      input: { name, avatarPath: avatar === '' ? null : avatar },
    });
    const entry: ProfileEntry = created
      ? toEntry(created)
      : { id: `p-${Date.now()}`, name, avatar, createdAt: todayLabel };
    setProfiles((prev) => [entry, ...prev]);
    setActiveProfileId(entry.id);
    setNewName('');
    setNewAvatar('');
    setStatusText('Profile created.');
    setActiveView('profile');
  };

  const onSelectProfile = async (entry: ProfileEntry) => {
    setActiveProfileId(entry.id);
    await callOrNull('set_active_profile', { profileId: entry.id });
    setStatusText(`Active profile set to ${entry.name}.`);
  };

  const onEditProfile = (entry: ProfileEntry) => {
    setEditingId(entry.id);
    setEditName(entry.name);
    setEditAvatar(storedAvatar(entry.avatar));
    setEditorMessage(idleMessage);
    setStatusText(`Editing profile ${entry.name}.`);
  };

  const onSaveProfile = async () => {
    if (editingId === null) {
      setEditorMessage({ kind: 'error', message: 'Select a profile to edit first.' });
      setStatusText('Select a profile to edit first.');
      return;
    }
    const name = editName.trim();
    if (name === '') {
      setEditorMessage({ kind: 'error', message: 'Profile name cannot be empty.' });
      setStatusText('Profile name cannot be empty.');
      return;
    }
    const id = editingId;
    setEditSaving(true);
    try {
      const updated = await call('update_profile', {
        input: { profileId: id, name, avatarPath: storedAvatar(editAvatar) || null },
      });
      setProfiles((prev) =>
        prev.map((p) =>
          p.id === id
            ? { ...p, name: updated.name, avatar: updated.avatarPath ?? '', createdAt: updated.createdAt }
            : p,
        ),
      );
      const message =
        id === activeProfileId
          ? 'Profile updated. Active profile username.txt has been refreshed.'
          : 'Profile updated.';
      setEditorMessage({ kind: 'success', message });
      setStatusText(message);
    } catch (error) {
      const text = describeError(error);
      setEditorMessage({ kind: 'error', message: text });
      setStatusText(`Profile update failed: ${text}`);
    }
    setEditSaving(false);
    await refreshActionState();
  };

  const onDeleteProfile = async (entry: ProfileEntry) => {
    if (lastProfileOnly) {
      setStatusText('Cannot delete the last remaining profile.');
      return;
    }
    if (!window.confirm(`Delete profile "${entry.name}"?`)) return;
    try {
      await call('delete_profile', { profileId: entry.id });
      const remaining = profiles.filter((p) => p.id !== entry.id);
      setProfiles((prev) => prev.filter((p) => p.id !== entry.id));
      if (entry.id === activeProfileId) setActiveProfileId(remaining[0]?.id ?? '');
      if (entry.id === editingId) {
        setEditingId(null);
        setEditName('');
        setEditAvatar('');
        setEditorMessage(idleMessage);
      }
      setStatusText('Profile deleted.');
    } catch (error) {
      const text = describeError(error);
      setStatusText(`Profile delete failed: ${text}`);
      setEditorMessage({ kind: 'error', message: text });
    }
    await refreshActionState();
  };

  const onBrowseExportFolder = async () => {
    let path: string | null = null;
    try {
      path = await pickFolder('Select worlds export folder');
    } catch {
      return;
    }
    if (path) {
      setManualExportDir(path);
      setStatusText(`Export folder selected: ${path}`);
    }
  };

  const onExportWorlds = async () => {
    setExporting(true);
    setStatusText('Exporting worlds...');
    try {
      const destination = manualExportDir.trim();
      const result = await call('export_worlds', {
        destinationPath: destination === '' ? null : destination,
      });
      setStatusText(`${result.status}. Destinations: ${(result.exportedPaths ?? []).join(' | ')}`);
    } catch (error) {
      setStatusText(`World export failed: ${describeError(error)}`);
    } finally {
      setExporting(false);
    }
  };

  const onSaveSettings = async () => {
    const patch = {
      autoUpdate,
      closeOnLaunch,
      installPath,
      worldExportPaths: parseWorldExportText(worldExportText),
    };
    await callOrNull('update_settings', { patch });
    setStatusText('Settings saved.');
    await refreshActionState();
  };

  const onRefreshNews = async (silent = false) => {
    try {
      const items = await call('refresh_news_mock');
      setNews(Array.isArray(items) ? items : []);
      if (!silent) setStatusText('News updated');
    } catch (error) {
      if (!silent) setStatusText(`Failed to load news: ${describeError(error)}`);
    }
  };

  const onDownload = async () => {
    setDownloading(true);
    setDownloadProgress(0);
    setDownloadMessage('Preparing download...');
    setStatusText('Downloading nightly release...');
    try {
      const result = await call('download_nightly_release');
      setStatusText(result?.status ?? '');
    } catch (error) {
      setStatusText(`Download failed: ${describeError(error)}`);
    } finally {
      setDownloading(false);
      setDownloadProgress(0);
      setDownloadMessage('');
    }
    await refreshActionState();
  };

  const onStopGame = async () => {
    if (!isPlaying) return;
    setClosing(true);
    setStatusText('Closing game instance...');
    try {
      const result = await call('terminate_game_instance');
      setStatusText(result?.status ?? '');
      setIsPlaying(false);
    } catch (error) {
      setStatusText(`Stop failed: ${describeError(error)}`);
      setClosing(false);
    }
    await refreshActionState();
  };

  const onUninstall = async () => {
    let confirmed = false;
    try {
      confirmed = await confirmDialog(
        'Are you sure you want to uninstall the game? This will remove installed files.',
        { title: 'Confirm Uninstall', kind: 'warning', okLabel: 'Uninstall', cancelLabel: 'Cancel' },
      );
    } catch {
      confirmed = false;
    }
    if (!confirmed) {
      setStatusText('Uninstall canceled.');
      return;
    }
    setUninstalling(true);
    setStatusText('Uninstalling game files...');
    try {
      const result = await call('uninstall_game');
      setStatusText(result?.status ?? '');
      setIsPlaying(false);
    } catch (error) {
      setStatusText(`Uninstall failed: ${describeError(error)}`);
    } finally {
      setUninstalling(false);
    }
    await refreshActionState();
  };

  const onLaunch = async () => {
    if (isPlaying) {
      setStatusText('Game already running...');
      return;
    }
    if (actionState.action === 'download' || actionState.action === 'update') {
      await onDownload();
      return;
    }
    const launchingText = `Launching Voxhollow: Orvane Edition with profile ${activeProfile?.name ?? 'default'}...`;
    setLaunching(true);
    setLaunchProgress(10);
    setStatusText(launchingText);
    const startedAt = Date.now();
    const timer = setInterval(() => {
      setLaunchProgress((p) => (p >= LAUNCH_CEILING ? p : Math.min(LAUNCH_CEILING, p + LAUNCH_STEP)));
    }, LAUNCH_TICK_MS);
    // A failed launch says why; it must not read as a launch still going on.
    let outcome: { result: LaunchResult } | { error: unknown };
    try {
      outcome = {
        result: await call('launch_game_mock', {
          req: { profileId: activeProfile ? activeProfile.id : null },
        }),
      };
    } catch (error) {
      outcome = { error };
    }
    const elapsed = Date.now() - startedAt;
    if (elapsed < LAUNCH_MIN_MS) await sleep(LAUNCH_MIN_MS - elapsed);
    clearInterval(timer);
    setLaunchProgress(100);
    if ('result' in outcome) {
      setStatusText(outcome.result.status);
      setIsPlaying(true);
    } else {
      setStatusText(`Launch failed: ${describeError(outcome.error)}`);
    }
    await sleep(LAUNCH_HOLD_MS);
    setLaunching(false);
    setLaunchProgress(0);
  };

  const onPrimaryAction = () => {
    if (activeView === 'orvane') void onLaunch();
    else if (activeView === 'news') void onRefreshNews(false);
    else if (activeView === 'profile') void onCreateProfile();
    else void onSaveSettings();
  };

  const onTopBarPlay = () => {
    setActiveView('orvane');
    void onLaunch();
  };

  const onSelectNewsFromHome = (id: string) => {
    setSelectedNewsId(id);
    setActiveView('news');
  };

  const onOpenOnGithub = (item: NewsItem) => {
    if (!item.prUrl) {
      setStatusText('No pull request URL available for this item.');
      return;
    }
    window.open(item.prUrl, '_blank', 'noopener,noreferrer');
  };

  // ---- start-up and events ----------------------------------------------

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void (async () => {
      const boot = await callOrNull('get_bootstrap_data');
      if (!boot) return;
      const data = boot.data ?? {};
      const entries = (data.profiles ?? []).map((p) => ({ ...toEntry(p), avatar: storedAvatar(p.avatarPath) }));
      if (entries.length > 0) setProfiles(entries);
      const launcher = data.launcher ?? {};
      if (launcher.activeProfileId) setActiveProfileId(launcher.activeProfileId);
      setStatusText(launcher.status || READY);
      setIsPlaying(launcher.isPlaying === true);
      setNews(data.news ?? []);
      const settings = data.settings ?? {};
      setAutoUpdate(settings.autoUpdate === true);
      setCloseOnLaunch(settings.closeOnLaunch === true);
      setInstallPath(settings.installPath ?? DEFAULT_INSTALL_PATH);
      setWorldExportText((settings.worldExportPaths ?? []).join('\n'));

      await refreshActionState();
      await onRefreshNews(true);
      if (settings.autoUpdate === true && !autoUpdateTried.current) {
        autoUpdateTried.current = true;
        const check = await onCheckLauncherUpdate(true);
        if (check?.available) await onInstallLauncherUpdate(true);
      }
    })();
    // The start-up sequence runs once per page life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    let disposed = false;
    const unlisteners: Array<() => void> = [];
    const listen = <E extends EventName>(event: E, handler: (payload: HostEvents[E]) => void) => {
      subscribe(event, handler).then(
        (unlisten) => {
          if (disposed) unlisten();
          else unlisteners.push(unlisten);
        },
        () => undefined,
      );
    };
    listen('download-progress', (payload) => {
      if (payload.progress !== null && payload.progress !== undefined)
        setDownloadProgress(Math.round(payload.progress));
      if (payload.message) setDownloadMessage(payload.message);
    });
    listen('game-state-changed', (payload) => {
      setIsPlaying(payload.isPlaying);
      setStatusText(payload.status);
      if (payload.isPlaying) {
        setLaunching(false);
        setLaunchProgress(0);
      } else {
        setClosing(false);
      }
    });
    listen('launcher-update-progress', (payload) => {
      if (payload.progress !== null && payload.progress !== undefined)
        setLauncherProgress(Math.round(payload.progress));
      if (payload.message) {
        setLauncherMessage(payload.message);
        setStatusText(payload.message);
      }
    });
    return () => {
      disposed = true;
      for (const unlisten of unlisteners) unlisten();
    };
  }, []);

  // ---- drawing -----------------------------------------------------------

  const activeAvatarSrc = resolveAvatarSrc(activeProfile?.avatar);
  const topIcon = viewIcons[activeView === 'profile' ? 'home' : activeView];
  const updateAvailable = launcherUpdate?.available === true;

  const renderProfileView = () => (
    <div className="mx-auto grid max-w-7xl gap-4 xl:grid-cols-3">
      <section className={panelClass}>
        <h3 className="text-xl">Profiles</h3>
        <p className="mt-2 text-xs text-zinc-400">
          {lastProfileOnly
            ? 'Delete is disabled: you cannot remove the last profile.'
            : 'Select an active profile or open the editor.'}
        </p>
        <div className="mt-3 space-y-2">
          {profiles.map((entry) => {
            const src = resolveAvatarSrc(entry.avatar);
            const active = entry.id === activeProfileId;
            return (
              <div
                key={entry.id}
                className={`flex w-full items-center gap-3 border px-3 py-2 ${
                  active ? 'border-vx-green bg-[#2a2a2a]' : 'border-black bg-[#1b1b1b]'
                }`}
              >
                <button
                  type="button"
                  className="flex min-w-0 flex-1 items-center gap-3 text-left"
                  onClick={() => void onSelectProfile(entry)}
                >
                  {src ? (
                    <img className="h-10 w-10 rounded-sm object-cover" src={src} alt={entry.name} />
                  ) : (
                    <div className="h-10 w-10 rounded-sm border border-black bg-[#131313]" />
                  )}
                  <div className="min-w-0">
                    <p className="truncate text-sm">{entry.name}</p>
                    <p className="text-xs text-zinc-400">
                      Created on <span className="whitespace-nowrap">{entry.createdAt}</span>
                    </p>
                  </div>
                </button>
                <button type="button" className="vx-row-btn" title="Edit profile" onClick={() => onEditProfile(entry)}>
                  Edit
                </button>
                <button
                  type="button"
                  className="vx-row-btn danger"
                  title={lastProfileOnly ? 'Cannot delete last profile' : 'Delete profile'}
                  disabled={lastProfileOnly}
                  onClick={() => void onDeleteProfile(entry)}
                >
                  Del
                </button>
              </div>
            );
          })}
        </div>
      </section>

      <section className={panelClass}>
        <h3 className="text-xl">Edit Profile</h3>
        {editingProfile ? (
          <>
            <p className="mt-2 text-xs text-zinc-400">ID: {editingProfile.id}</p>
            <label className={firstLabelClass}>Profile name</label>
            <input
              className={fieldClass}
              value={editName}
              placeholder="e.g. Survival Main"
              disabled={editSaving}
              onChange={(e) => {
                setEditName(e.target.value);
                setEditorMessage(idleMessage);
              }}
            />
            <label className={labelClass}>Avatar image</label>
            <input
              type="file"
              accept="image/*"
              className={fileClass}
              disabled={editSaving}
              onChange={(e) => void onEditAvatarChosen(e)}
            />
            {resolveAvatarSrc(editAvatar) ? (
              <img className={previewClass} src={resolveAvatarSrc(editAvatar)} alt="Edit avatar preview" />
            ) : (
              <div className={emptyPreviewClass} />
            )}
            {editorMessage.message ? (
              <p className={`mt-3 text-xs ${editorMessage.kind === 'error' ? 'text-red-400' : 'text-vx-green'}`}>
                {editorMessage.message}
              </p>
            ) : null}
            <button
              type="button"
              className="btn-secondary mt-4 !px-4 !py-2 !text-xs"
              disabled={editSaving}
              onClick={() => void onSaveProfile()}
            >
              {editSaving ? 'Saving...' : 'Save'}
            </button>
          </>
        ) : (
          <p className="mt-3 text-xs text-zinc-400">Select Edit on a profile to change name and avatar.</p>
        )}
      </section>

      <section className={panelClass}>
        <h3 className="text-xl">New Profile</h3>
        <label className={firstLabelClass}>Profile name</label>
        <input
          className={fieldClass}
          value={newName}
          placeholder="e.g. Survival Main"
          onChange={(e) => setNewName(e.target.value)}
        />
        <label className={labelClass}>Avatar image</label>
        <input type="file" accept="image/*" className={fileClass} onChange={(e) => void onNewAvatarChosen(e)} />
        {newAvatar !== '' ? (
          <img className={previewClass} src={resolveAvatarSrc(newAvatar)} alt="Avatar preview" />
        ) : null}
        <p className="mt-4 text-xs text-zinc-400">
          Note: avatar data is stored with the profile and kept persistently.
        </p>
      </section>
    </div>
  );

  const renderSettingsView = () => (
    <div className="mx-auto grid max-w-4xl gap-4">
      <section className={panelClass}>
        <h3 className="text-xl">Launcher Settings</h3>
        <Checkbox
          checked={autoUpdate}
          onChange={() => setAutoUpdate((v) => !v)}
          label="Auto update launcher"
          margin="mt-4"
        />
        <p className="mt-2 text-xs text-zinc-400">
          {updateAvailable
            ? `Launcher update ready: ${launcherUpdate?.version || 'new version'}`
            : 'No pending launcher update detected.'}
        </p>
        <div className="mt-2 flex flex-wrap items-center gap-2">
          <button
            type="button"
            className={smallButtonClass}
            disabled={checkingLauncher || installingLauncher}
            onClick={() => void onCheckLauncherUpdate(false)}
          >
            {checkingLauncher ? 'Checking launcher...' : 'Check launcher update'}
          </button>
          <button
            type="button"
            className={smallButtonClass}
            disabled={!updateAvailable || installingLauncher || checkingLauncher}
            onClick={() => void onInstallLauncherUpdate(false)}
          >
            {installingLauncher ? 'Installing...' : 'Install launcher update now'}
          </button>
        </div>
        <Checkbox
          checked={closeOnLaunch}
          onChange={() => setCloseOnLaunch((v) => !v)}
          label="Close launcher on game start"
          margin="mt-2"
        />
        <label className={labelClass}>Install Path</label>
        <input
          className={fieldClass}
          value={installPath}
          placeholder={DEFAULT_INSTALL_PATH}
          onChange={(e) => setInstallPath(e.target.value)}
        />
        <p className="mt-4 text-xs text-zinc-400">Path used to store nightly downloads and game files.</p>
        <label className={labelClass}>World backup folders (one per line)</label>
        <textarea
          className="mt-1 h-24 w-full resize-y border border-black bg-[#121212] px-3 py-2 text-sm outline-none focus:border-vx-blue"
          value={worldExportText}
          placeholder={'D:/VoxhollowBackups\nE:/Cloud/Worlds'}
          onChange={(e) => setWorldExportText(e.target.value)}
        />
        <label className={labelClass}>Manual export to another folder</label>
        <div className="mt-1 flex flex-wrap items-center gap-2">
          <input
            className="min-w-[260px] flex-1 border border-black bg-[#121212] px-3 py-2 text-sm outline-none focus:border-vx-blue"
            value={manualExportDir}
            placeholder="e.g. D:/BackupNow"
            onChange={(e) => setManualExportDir(e.target.value)}
          />
          <button type="button" className={smallButtonClass} onClick={() => void onBrowseExportFolder()}>
            Browse
          </button>
          <button
            type="button"
            className={smallButtonClass}
            disabled={exporting}
            onClick={() => void onExportWorlds()}
          >
            {exporting ? 'Exporting...' : 'Export Worlds'}
          </button>
        </div>
        <p className="mt-3 text-xs text-zinc-400">
          Save settings to persist default backup folders. Export Worlds uses the manual folder (if set) and all
          saved folders.
        </p>
      </section>
    </div>
  );

  const renderContent = () => {
    if (activeView === 'home') {
      return (
        <div className="vx-launcher-home">
          <section className="vx-hero-panel">
            <div className="vx-hero">
              <img
                className="vx-hero-image"
                src="/images/orvane.png"
                srcSet={pictureSrcSet('/images/orvane.png')}
                sizes={HERO_SIZES}
                alt="Voxhollow Orvane cover"
              />
              <div className="vx-hero-overlay">
                <p className="vx-hero-kicker">Voxhollow Orvane Console Edition</p>
                <h2>Project Hub</h2>
                <p>Browse project updates and latest news.</p>
              </div>
            </div>
            <div className="vx-search-strip">
              <label htmlFor="launcher-search">Search...</label>
              <input
                id="launcher-search"
                type="text"
                placeholder="What are you looking for?"
                value={search}
                onChange={(e) => setSearch(e.target.value)}
              />
            </div>
            <div className="vx-home-cards">
              <HomeCards news={filteredNews} onSelect={onSelectNewsFromHome} />
            </div>
          </section>
          <aside className="vx-home-rail">
            <HomeRail news={filteredNews} onSelect={onSelectNewsFromHome} />
          </aside>
        </div>
      );
    }
    if (activeView === 'orvane') {
      return (
        <div className="vx-orvane-stage">
          <div className="vx-orvane-image-wrap">
            <img
              className="vx-orvane-image"
              src="/images/orvanecover.png"
              srcSet={pictureSrcSet('/images/orvanecover.png')}
              sizes={STAGE_SIZES}
              alt="Voxhollow Orvane cover"
            />
          </div>
        </div>
      );
    }
    let body: ReactNode;
    if (activeView === 'news') {
      body = (
        <div className="mx-auto grid max-w-5xl gap-3">
          {selectedNews ? (
            <NewsDetail item={selectedNews} onBack={() => setSelectedNewsId(null)} onOpen={onOpenOnGithub} />
          ) : (
            <NewsList news={filteredNews} onSelect={setSelectedNewsId} />
          )}
        </div>
      );
    } else if (activeView === 'profile') {
      body = renderProfileView();
    } else {
      body = renderSettingsView();
    }
    // A view, and each news item, opens scrolled to its top: keyed, the
    // scrolling element is not reused from the view or item shown before.
    const scrollKey = activeView === 'news' ? `news:${selectedNews?.id ?? ''}` : activeView;
    return (
      <div key={scrollKey} className="h-full overflow-auto bg-[#161616] p-4">
        {body}
      </div>
    );
  };

  return (
    <main className="vx-launcher-page">
      <aside className="vx-sidebar">
        <button
          type="button"
          className={`vx-profile${activeView === 'profile' ? ' is-active' : ''}`}
          onClick={() => setActiveView('profile')}
        >
          <div className="vx-profile-avatar">
            {activeAvatarSrc ? (
              <img
                className="vx-profile-avatar-img"
                src={activeAvatarSrc}
                alt={activeProfile?.name || 'Player avatar'}
              />
            ) : null}
          </div>
          <div>
            <p className="vx-profile-name">{activeProfile?.name ?? 'Player'}</p>
            <p className="vx-profile-sub">Profile</p>
          </div>
        </button>
        <nav className="vx-sidebar-nav">
          {navItems.map(([key, label]) => (
            <button
              key={key}
              type="button"
              className={`vx-nav-item${activeView === key ? ' is-active' : ''}`}
              onClick={() => setActiveView(key)}
            >
              <span className={`vx-nav-icon vx-nav-icon-${key}`}>
                <NavIcon view={key} />
              </span>
              <span>{label}</span>
            </button>
          ))}
        </nav>
        <div className="vx-sidebar-footer">
          <button
            type="button"
            className={`vx-nav-item${activeView === 'settings' ? ' is-active' : ''}`}
            onClick={() => setActiveView('settings')}
          >
            <span className="vx-nav-icon">
              <NavIcon view="settings" />
            </span>
            <span>Settings</span>
          </button>
        </div>
      </aside>

      <section className="vx-main">
        <header className="vx-topbar">
          <div className="vx-topbar-brand">
            <span className="vx-topbar-vxicon">
              <img
                className="vx-topbar-icon-image"
                src={topIcon}
                srcSet={pictureSrcSet(topIcon)}
                sizes={TOPBAR_ICON_SIZES}
                alt=""
                aria-hidden="true"
              />
            </span>
            <p className="vx-topbar-title">{viewTitles[activeView]}</p>
          </div>
          {activeView !== 'orvane' ? (
            <div className="vx-topbar-center">
              <ActionButton className="vx-topbar-play" disabled={topPlayDisabled} onClick={onTopBarPlay}>
                Play Orvane Edition
              </ActionButton>
            </div>
          ) : null}
          <div className="vx-topbar-right">
            {activeView === 'news' ? (
              <button
                type="button"
                className="btn-secondary vx-topbar-refresh !px-3 !py-2 !text-xs"
                onClick={() => void onRefreshNews(false)}
              >
                Refresh
              </button>
            ) : null}
          </div>
        </header>

        {renderContent()}

        <div className="vx-statusbar">
          <div className="vx-status-content">
            <p className="vx-status-text">Status: {statusText}</p>
            {progressVisible ? (
              <>
                <div
                  className="vx-download-progress-track"
                  role="progressbar"
                  aria-valuemin={0}
                  aria-valuemax={100}
                  aria-valuenow={progressValue}
                >
                  <div className="vx-download-progress-fill" style={{ width: `${progressValue}%` }} />
                </div>
                {progressDetails ? <p className="vx-download-progress-details">{progressDetails}</p> : null}
              </>
            ) : null}
          </div>
          {activeView === 'orvane' ? (
            <div className="vx-status-actions">
              <button
                type="button"
                className="btn-secondary !px-3 !py-1 !text-xs"
                disabled={checkUpdatesDisabled}
                onClick={() => void onCheckUpdates()}
              >
                {checkingGame ? 'Checking...' : 'Check Updates'}
              </button>
              <button
                type="button"
                className="vx-icon-btn"
                title="Uninstall"
                disabled={uninstallDisabled}
                onClick={() => void onUninstall()}
              >
                <TrashIcon />
              </button>
            </div>
          ) : null}
        </div>

        <footer className="vx-bottombar">
          <div className="vx-release">
            <p className="vx-release-label">Latest Release</p>
            <p className="vx-release-value">{releaseValue}</p>
            {actionState.updateAvailable ? <span className="vx-update-badge">Update Available</span> : null}
          </div>
          <div className="vx-play-actions">
            <ActionButton className="vx-play-button" disabled={primaryDisabled} onClick={onPrimaryAction}>
              {primaryLabel}
            </ActionButton>
            {activeView === 'orvane' && isPlaying ? (
              <button
                type="button"
                className="vx-stop-btn"
                title="Close game instance"
                disabled={closing}
                onClick={() => void onStopGame()}
              >
                X
              </button>
            ) : null}
          </div>
          <div className="vx-disclaimer">NOT ASSOCIATED OR APPROVED BY MARROWICK</div>
        </footer>
      </section>
    </main>
  );
}

export default LauncherPage;
