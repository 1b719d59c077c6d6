// The game's life on the page: the host's install state and primary action,
// the update check, the download, the launch with its animation, stopping
// the game and uninstalling it, and the two game events.
import { useState } from 'react';
import { call, callOrNull } from '../commands';
import { confirmDialog, describeError } from '../host';
import type {
  DownloadProgressPayload,
  GameStatePayload,
  LaunchResult,
  PrimaryActionState,
  ProfileEntry,
  Progress,
} from '../types';
import { showStatusOf, type SetStatus } from './status';

export const defaultActionState: PrimaryActionState = {
  action: 'download',
  label: 'download',
  installed: false,
  updateAvailable: false,
  installedVersion: null,
  latestVersion: null,
};

// The launch animation: the track starts at 10 and rises by 6 every 120 ms,
// to at most 92, while the host answers; it shows 100 once 900 ms have
// passed and goes away 350 ms later.
const LAUNCH_START = 10;
const LAUNCH_TICK_MS = 120;
const LAUNCH_STEP = 6;
const LAUNCH_CEILING = 92;
const LAUNCH_MIN_MS = 900;
const LAUNCH_HOLD_MS = 350;

function nonEmpty(value: string | null | undefined): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** The release an action state names: its latest version, else its installed one, else "nightly". */
export function releaseOf(state: PrimaryActionState): string {
  return nonEmpty(state.latestVersion) ?? nonEmpty(state.installedVersion) ?? 'nightly';
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export function useGameActions(setStatus: SetStatus) {
  const [actionState, setActionState] = useState<PrimaryActionState>(defaultActionState);
  const [isPlaying, setIsPlaying] = useState(false);
  const [checkingGame, setCheckingGame] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const [downloadProgress, setDownloadProgress] = useState(0);
  const [downloadMessage, setDownloadMessage] = useState('');
  const [launching, setLaunching] = useState(false);
  const [launchProgress, setLaunchProgress] = useState(0);
  const [closing, setClosing] = useState(false);
  const [uninstalling, setUninstalling] = useState(false);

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
    setStatus('Checking for updates...');
    try {
      const state = await callOrNull('check_for_updates');
      if (!state) {
        setStatus('Unable to check updates right now.');
        return;
      }
      takeActionState(state);
      if (!state.installed) setStatus('Game is not installed yet.');
      else if (state.updateAvailable) setStatus(`Update available: ${nonEmpty(state.latestVersion) ?? 'nightly'}`);
      else setStatus(`You are up to date (${releaseOf(state)}).`);
    } finally {
      setCheckingGame(false);
    }
  };

  const onDownload = async () => {
    setDownloading(true);
    setDownloadProgress(0);
    setDownloadMessage('Preparing download...');
    setStatus('Downloading nightly release...');
    await showStatusOf(setStatus, call('download_nightly_release'), 'Download failed: ');
    setDownloading(false);
    setDownloadProgress(0);
    setDownloadMessage('');
    await refreshActionState();
  };

  /** The X button: `closing` stays set after a successful request until the game-state event. */
  const onStopGame = async () => {
    if (!isPlaying) return;
    setClosing(true);
    setStatus('Closing game instance...');
    if (await showStatusOf(setStatus, call('terminate_game_instance'), 'Stop failed: ')) setIsPlaying(false);
    else setClosing(false);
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
      setStatus('Uninstall canceled.');
      return;
    }
    setUninstalling(true);
    setStatus('Uninstalling game files...');
    if (await showStatusOf(setStatus, call('uninstall_game'), 'Uninstall failed: ')) setIsPlaying(false);
    setUninstalling(false);
    await refreshActionState();
  };

  /** Play: the download while the game is not installed or out of date, else the launch with `profile`. */
  const onLaunch = async (profile: ProfileEntry | undefined) => {
    if (isPlaying) {
      setStatus('Game already running...');
      return;
    }
    if (actionState.action === 'download' || actionState.action === 'update') {
      await onDownload();
      return;
    }
    setLaunching(true);
    setLaunchProgress(LAUNCH_START);
    setStatus(`Launching Voxhollow: Orvane Edition with profile ${profile?.name ?? 'default'}...`);
    const startedAt = Date.now();
    const timer = setInterval(() => {
      setLaunchProgress((p) => (p >= LAUNCH_CEILING ? p : Math.min(LAUNCH_CEILING, p + LAUNCH_STEP)));
    }, LAUNCH_TICK_MS);
    // A failed launch says why; it must not read as a launch still going on.
    let outcome: { result: LaunchResult } | { error: unknown };
    try {
      outcome = { result: await call('launch_game_mock', { req: { profileId: profile ? profile.id : null } }) };
    } catch (error) {
      outcome = { error };
    }
    const elapsed = Date.now() - startedAt;
    if (elapsed < LAUNCH_MIN_MS) await sleep(LAUNCH_MIN_MS - elapsed);
    clearInterval(timer);
    setLaunchProgress(100);
    if ('result' in outcome) {
      setStatus(outcome.result.status);
      setIsPlaying(true);
    } else {
      setStatus(`Launch failed: ${describeError(outcome.error)}`);
    }
    await sleep(LAUNCH_HOLD_MS);
    setLaunching(false);
    setLaunchProgress(0);
  };

  /** "download-progress": the percentage and the details line; the status text stays. */
  const onDownloadProgress = (payload: DownloadProgressPayload) => {
    if (payload.progress !== null && payload.progress !== undefined) setDownloadProgress(Math.round(payload.progress));
    if (payload.message) setDownloadMessage(payload.message);
  };

  /** "game-state-changed": a running game ends the launch animation, a stopped one the closing. */
  const onGameState = (payload: GameStatePayload) => {
    setIsPlaying(payload.isPlaying);
    setStatus(payload.status);
    if (payload.isPlaying) {
      setLaunching(false);
      setLaunchProgress(0);
    } else {
      setClosing(false);
    }
  };

  // A download's progress comes before the launch animation's.
  let progress: Progress | null = null;
  if (downloading) progress = { value: downloadProgress, details: downloadMessage };
  else if (launching) progress = { value: launchProgress, details: 'Launching game...' };

  return {
    actionState,
    release: releaseOf(actionState),
    isPlaying,
    setIsPlaying,
    checkingGame,
    downloading,
    launching,
    closing,
    uninstalling,
    progress,
    refreshActionState,
    onCheckUpdates,
    onDownload,
    onStopGame,
    onUninstall,
    onLaunch,
    onDownloadProgress,
    onGameState,
  };
}

export type GameActions = ReturnType<typeof useGameActions>;
