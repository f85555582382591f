export function App() {
  return (
    <div className="app-layout">
      <main className="reader-main">
        <div className="reader-empty">Open a book to start reading</div>
      </main>
    </div>
  );
}
