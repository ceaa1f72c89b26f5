#include "cli/Output.h"

#include <QCoreApplication>
#include <cstdio>

#include "firmware/UploadFigures.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int kBarWidth = 40;

// A progress bar drawn on the terminal and not yet ended: any other line ends it first, so
// that a message never runs on after the bar; the next position is drawn on a line of its own.
bool g_barOpen = false;

bool g_document = false;
QStringList g_messages;

void Write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void EndBarLine() {
    if (!g_barOpen) return;
    g_barOpen = false;
    Write(stdout, QStringLiteral("\n"));
}

}  // namespace

void Out(const QString& line) {
    if (g_document) return;
    EndBarLine();
    Write(stdout, line + u'\n');
}

void Err(const QString& line) {
    EndBarLine();
    if (g_document) g_messages << line;
    Write(stderr, line + u'\n');
}

void BeginDocumentOutput() {
    g_document = true;
}

bool DocumentOutput() {
    return g_document;
}

QStringList MessagesSoFar() {
    return g_messages;
}

void OutDocument(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

bool StdoutIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(fileno(stdout)) != 0;
#endif
}

ProgressView::ProgressView(bool terminal) : m_terminal(terminal) {}

void ProgressView::Show(const UploadFigures& figures) {
    if (!figures.writing() || figures.total() <= 0 || figures.written() == m_written) return;
    m_written = figures.written();
    const QString shown = figures.compact();
    if (!m_terminal) {
        Write(stdout, QCoreApplication::translate("ulvarn-cli", "Прогресс: %1\n").arg(shown));
        return;
    }
    const int filled =
        static_cast<int>(static_cast<long long>(kBarWidth) * figures.written() / figures.total());
    // Blanks over what a longer text before it left on the line.
    const QString padding(qMax<qsizetype>(0, m_width - shown.size()), u' ');
    m_width = shown.size();
    Write(stdout,
          QStringLiteral("\r[%1%2] %3%4")
              .arg(QString(filled, u'#'), QString(kBarWidth - filled, u'.'), shown, padding));
    g_barOpen = true;
}

void ProgressView::Finish() {
    EndBarLine();
}
