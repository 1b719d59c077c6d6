// The launcher's own update: the check, the install with its progress, and
// the one automatic attempt of a page life.
import { useRef, useState } from 'react';
import { call, callOrNull } from '../commands';
import type { LauncherUpdateCheck, LauncherUpdateProgressPayload, Progress } from '../types';
import { showStatusOf, type SetStatus } from './status';

export function useLauncherUpdate(setStatus: SetStatus) {
  const [launcherUpdate, setLauncherUpdate] = useState<LauncherUpdateCheck | null>(null);
  const [checkingLauncher, setCheckingLauncher] = useState(false);
  const [installingLauncher, setInstallingLauncher] = useState(false);
  const [launcherProgress, setLauncherProgress] = useState(0);
  const [launcherMessage, setLauncherMessage] = useState('');
  // Set once the automatic update has been tried; not drawn.
  const autoUpdateTried = useRef(false);

  const onCheckLauncherUpdate = async (silentIfNone = false): Promise<LauncherUpdateCheck | null> => {
    setCheckingLauncher(true);
    try {
      const result = await callOrNull('check_launcher_update');
      if (!result) {
        if (!silentIfNone) setStatus('Unable to check launcher update right now.');
        return null;
      }
      setLauncherUpdate(result);
      if (result.available) setStatus(`Launcher update available: ${result.version || 'new version'}.`);
      else if (!silentIfNone) setStatus(`Launcher is up to date (${result.currentVersion}).`);
      return result;
    } finally {
      setCheckingLauncher(false);
    }
  };

  const onInstallLauncherUpdate = async (automatic = false) => {
    setInstallingLauncher(true);
    setLauncherProgress(0);
    setLauncherMessage('Preparing launcher update...');
    setStatus(automatic ? 'Auto update: installing launcher update...' : 'Installing launcher update...');
    const outcome = await showStatusOf(setStatus, call('install_launcher_update'), 'Launcher update failed: ');
    // An update that did not install is no longer offered.
    const result = outcome?.answer;
    if (result && !result.updated) setLauncherUpdate((prev) => (prev ? { ...prev, available: false } : prev));
    setInstallingLauncher(false);
    setLauncherProgress(0);
    setLauncherMessage('');
  };

  /** The automatic update: once per page life, a silent check and, when it finds one, the install. */
  const updateAutomatically = async () => {
    if (autoUpdateTried.current) return;
    autoUpdateTried.current = true;
    const check = await onCheckLauncherUpdate(true);
    if (check?.available) await onInstallLauncherUpdate(true);
  };

  /** "launcher-update-progress": the percentage, and the message as details line and status. */
  const onProgress = (payload: LauncherUpdateProgressPayload) => {
    if (payload.progress !== null && payload.progress !== undefined) setLauncherProgress(Math.round(payload.progress));
    if (payload.message) {
      setLauncherMessage(payload.message);
      setStatus(payload.message);
    }
  };

  const progress: Progress | null = installingLauncher ? { value: launcherProgress, details: launcherMessage } : null;

  return {
    launcherUpdate,
    updateAvailable: launcherUpdate?.available === true,
    checkingLauncher,
    installingLauncher,
    progress,
    onCheckLauncherUpdate,
    onInstallLauncherUpdate,
    updateAutomatically,
    onProgress,
  };
}

export type LauncherUpdate = ReturnType<typeof useLauncherUpdate>;
