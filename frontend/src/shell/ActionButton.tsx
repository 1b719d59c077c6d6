// The page's big buttons: the top bar's play and the bottom bar's primary action.
import type { ReactNode } from 'react';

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
