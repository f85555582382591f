import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { installReaderFonts } from './settings/readerFonts';
import { App } from './shell/App';
import './shell/styles.css';

installReaderFonts(document);
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
