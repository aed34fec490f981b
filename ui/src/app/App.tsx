import { AppProviders } from './providers';
import { RootLayout } from './RootLayout';
import './app.css';

export function App() {
  return (
    <AppProviders>
      <RootLayout />
    </AppProviders>
  );
}
