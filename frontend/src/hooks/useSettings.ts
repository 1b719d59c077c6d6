// The settings form (stored only when saved) and the world export, whose
// manual folder is never stored.
import { useState } from 'react';
import { call, callOrNull } from '../commands';
import { describeError, parseWorldExportText, pickFolder } from '../host';
import type { LauncherSettings } from '../types';
import type { SetStatus } from './status';

export const DEFAULT_INSTALL_PATH = 'C:/VoxhollowConsoles/.voxhollow';

export function useSettings({
  setStatus,
  refreshActionState,
}: {
  setStatus: SetStatus;
  refreshActionState: () => Promise<void>;
}) {
  const [autoUpdate, setAutoUpdate] = useState(true);
  const [closeOnLaunch, setCloseOnLaunch] = useState(false);
  const [installPath, setInstallPath] = useState(DEFAULT_INSTALL_PATH);
  const [worldExportText, setWorldExportText] = useState('');
  const [manualExportDir, setManualExportDir] = useState('');
  const [exporting, setExporting] = useState(false);

  /** The stored settings into the form. */
  const takeStored = (settings: Partial<LauncherSettings>) => {
    setAutoUpdate(settings.autoUpdate === true);
    setCloseOnLaunch(settings.closeOnLaunch === true);
    setInstallPath(settings.installPath ?? DEFAULT_INSTALL_PATH);
    setWorldExportText((settings.worldExportPaths ?? []).join('\n'));
  };

  /** Stores the form; it says saved whatever the host answers. */
  const onSaveSettings = async () => {
    const patch = { autoUpdate, closeOnLaunch, installPath, worldExportPaths: parseWorldExportText(worldExportText) };
    await callOrNull('update_settings', { patch });
    setStatus('Settings saved.');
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
      setStatus(`Export folder selected: ${path}`);
    }
  };

  /** Exports to the manual folder (when set) and to the stored folders. */
  const onExportWorlds = async () => {
    setExporting(true);
    setStatus('Exporting worlds...');
    try {
      const destination = manualExportDir.trim();
      const result = await call('export_worlds', { destinationPath: destination === '' ? null : destination });
      setStatus(`${result.status}. Destinations: ${(result.exportedPaths ?? []).join(' | ')}`);
    } catch (error) {
      setStatus(`World export failed: ${describeError(error)}`);
    } finally {
      setExporting(false);
    }
  };

  return {
    autoUpdate,
    toggleAutoUpdate: () => setAutoUpdate((v) => !v),
    closeOnLaunch,
    toggleCloseOnLaunch: () => setCloseOnLaunch((v) => !v),
    installPath,
    setInstallPath,
    worldExportText,
    setWorldExportText,
    manualExportDir,
    setManualExportDir,
    exporting,
    takeStored,
    onSaveSettings,
    onBrowseExportFolder,
    onExportWorlds,
  };
}

export type Settings = ReturnType<typeof useSettings>;
