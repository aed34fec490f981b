import { AppProviders } from './app/providers';
import { RootLayout } from './app/layout/RootLayout';
import './styles/app.css';

export function App() {
  return (
    <AppProviders>
      <RootLayout />
    </AppProviders>
  );
}
