// The player profiles on the page: the list and the active one, the New
// Profile form, the editor, and the commands that create, select, change and
// delete a profile.
import { useMemo, useState, type ChangeEvent } from 'react';
import { call, callOrNull } from '../commands';
import { describeError, formatDayLabel, readAsDataUrl } from '../host';
import type { Profile, ProfileEntry, ViewKey } from '../types';
import type { SetStatus } from './status';

/** The day the page's script loaded, for the profiles the page makes itself. */
export const todayLabel = formatDayLabel(new Date());

export type EditorMessage = { kind: 'idle' | 'error' | 'success'; message: string };
const idleMessage: EditorMessage = { kind: 'idle', message: '' };

/** An avatar worth keeping: a blob: address lives no longer than the page that made it. */
function storedAvatar(value: string | null | undefined): string {
  return value && !value.startsWith('blob:') ? value : '';
}

function toEntry(profile: Profile): ProfileEntry {
  return { id: profile.id, name: profile.name, avatar: profile.avatarPath ?? '', createdAt: profile.createdAt };
}

/**
 * Reads the picture chosen in a file field as a data: URL and hands it to
 * `take`; runs `failed` when it cannot be read, and nothing when no file was chosen.
 */
async function readChosenAvatar(
  event: ChangeEvent<HTMLInputElement>,
  take: (url: string) => void,
  failed: () => void,
) {
  const file = event.target.files?.[0];
  if (!file) return;
  let url: string;
  try {
    url = await readAsDataUrl(file);
  } catch {
    failed();
    return;
  }
  take(url);
}

export function useProfiles({
  setStatus,
  refreshActionState,
  showView,
}: {
  setStatus: SetStatus;
  refreshActionState: () => Promise<void>;
  showView: (view: ViewKey) => void;
}) {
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

  const activeProfile = useMemo(
    () => profiles.find((p) => p.id === activeProfileId) ?? profiles[0],
    [profiles, activeProfileId],
  );
  const editingProfile = useMemo(
    () => (editingId === null ? undefined : profiles.find((p) => p.id === editingId)),
    [profiles, editingId],
  );
  const lastProfileOnly = profiles.length <= 1;

  /** The stored profiles (when there are any) and the stored active id (when set). */
  const takeStored = (stored: Profile[], activeId: string | null | undefined) => {
    const entries = stored.map((p) => ({ ...toEntry(p), avatar: storedAvatar(p.avatarPath) }));
    if (entries.length > 0) setProfiles(entries);
    if (activeId) setActiveProfileId(activeId);
  };

  /** Opens `entry` in the editor, or closes the editor. */
  const openEditor = (entry: ProfileEntry | null) => {
    setEditingId(entry?.id ?? null);
    setEditName(entry?.name ?? '');
    setEditAvatar(storedAvatar(entry?.avatar));
    setEditorMessage(idleMessage);
  };

  /** A failure the editor shows as `message` and the status bar as `status`. */
  const editorFailed = (message: string, status = message) => {
    setEditorMessage({ kind: 'error', message });
    setStatus(status);
  };

  const changeEditName = (name: string) => {
    setEditName(name);
    setEditorMessage(idleMessage);
  };

  const onNewAvatarChosen = (event: ChangeEvent<HTMLInputElement>) =>
    readChosenAvatar(
      event,
      (url) => {
        setNewAvatar(url);
        setStatus('Avatar selected and ready to save.');
      },
      () => setStatus('Unable to read selected avatar file.'),
    );

  const onEditAvatarChosen = (event: ChangeEvent<HTMLInputElement>) =>
    readChosenAvatar(
      event,
      (url) => {
        setEditAvatar(url);
        setEditorMessage(idleMessage);
        setStatus('New avatar selected for profile editor.');
      },
      () => editorFailed('Unable to read avatar file.'),
    );

  const onCreateProfile = async () => {
    const name = newName.trim();
    if (name === '') {
      setStatus('Insert a valid profile name.');
      return;
    }
    const avatar = newAvatar;
    const created = await callOrNull('create_profile', { input: { name, avatarPath: avatar === '' ? null : avatar } });
    const entry: ProfileEntry = created
      ? toEntry(created)
      : { id: `p-${Date.now()}`, name, avatar, createdAt: todayLabel };
    setProfiles((prev) => [entry, ...prev]);
    setActiveProfileId(entry.id);
    setNewName('');
    setNewAvatar('');
    setStatus('Profile created.');
    showView('profile');
  };

  const onSelectProfile = async (entry: ProfileEntry) => {
    setActiveProfileId(entry.id);
    await callOrNull('set_active_profile', { profileId: entry.id });
    setStatus(`Active profile set to ${entry.name}.`);
  };

  const onEditProfile = (entry: ProfileEntry) => {
    openEditor(entry);
    setStatus(`Editing profile ${entry.name}.`);
  };

  const onSaveProfile = async () => {
    if (editingId === null) {
      editorFailed('Select a profile to edit first.');
      return;
    }
    const name = editName.trim();
    if (name === '') {
      editorFailed('Profile name cannot be empty.');
      return;
    }
    const id = editingId;
    setEditSaving(true);
    try {
      const updated = await call('update_profile', {
        input: { profileId: id, name, avatarPath: storedAvatar(editAvatar) || null },
      });
      setProfiles((prev) => prev.map((p) => (p.id === id ? { ...toEntry(updated), id } : p)));
      const message =
        id === activeProfileId
          ? 'Profile updated. Active profile username.txt has been refreshed.'
          : 'Profile updated.';
      setEditorMessage({ kind: 'success', message });
      setStatus(message);
    } catch (error) {
      const text = describeError(error);
      editorFailed(text, `Profile update failed: ${text}`);
    }
    setEditSaving(false);
    await refreshActionState();
  };

  const onDeleteProfile = async (entry: ProfileEntry) => {
    if (lastProfileOnly) {
      setStatus('Cannot delete the last remaining profile.');
      return;
    }
    if (!window.confirm(`Delete profile "${entry.name}"?`)) return;
    try {
      await call('delete_profile', { profileId: entry.id });
      const remaining = profiles.filter((p) => p.id !== entry.id);
      setProfiles((prev) => prev.filter((p) => p.id !== entry.id));
      if (entry.id === activeProfileId) setActiveProfileId(remaining[0]?.id ?? '');
      if (entry.id === editingId) openEditor(null);
      setStatus('Profile deleted.');
    } catch (error) {
      const text = describeError(error);
      editorFailed(text, `Profile delete failed: ${text}`);
    }
    await refreshActionState();
  };

  return {
    profiles,
    activeProfileId,
    activeProfile,
    editingProfile,
    lastProfileOnly,
    newName,
    setNewName,
    newAvatar,
    editName,
    changeEditName,
    editAvatar,
    editSaving,
    editorMessage,
    takeStored,
    onNewAvatarChosen,
    onEditAvatarChosen,
    onCreateProfile,
    onSelectProfile,
    onEditProfile,
    onSaveProfile,
    onDeleteProfile,
  };
}

export type Profiles = ReturnType<typeof useProfiles>;
