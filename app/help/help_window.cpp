/*
 * Shows HTML topics held in the Qt resources, chosen by a context number. ShowContext turns the
 * number into a qrc: address, loads it into the browser and brings the window to the front. The
 * constructor registers the resources before anything can load a topic.
 */
#include "app/help/help_window.hpp"

#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

// Qt resources of a static library are registered by hand, outside any
// namespace.
static void InitHelpResources() { Q_INIT_RESOURCE(help); }

namespace vantel::help {

namespace {

void EnsureResources() {
  // A static local is initialised once, so several windows still register the resources a single
  // time.
  static const bool done = [] {
    InitHelpResources();
    return true;
  }();
  (void)done;
}

}  // namespace

QUrl TopicForContext(int context) {
  // Stays in place for contexts without a case, such as 0. Context 9 gives qrc:/help/arpegg.html.
  const char* topic = "index";
  switch (context) {
    case 1: topic = "keyboard"; break;
    case 6: topic = "pseudo-echo"; break;
    case 8: topic = "chords-patterns"; break;
    case 9: topic = "arpegg"; break;
    case 10: topic = "sounds"; break;
    case 13: topic = "nrpns"; break;
    case 14: topic = "fx-manager"; break;
    case 15: topic = "mixer"; break;
    default: break;
  }
  return QUrl(QStringLiteral("qrc:/help/%1.html").arg(QLatin1String(topic)));
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  EnsureResources();
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(tr("Vantel Help"));
  resize(560, 520);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* tools = new QToolBar(this);
  browser_ = new QTextBrowser(this);
  // Web links go to the system's browser; links between topics still open here.
  browser_->setOpenExternalLinks(true);
  tools->addAction(tr("Contents"), this, [this] { browser_->setSource(TopicForContext(0)); });
  tools->addAction(tr("Back"), browser_, &QTextBrowser::backward);
  layout->addWidget(tools);
  layout->addWidget(browser_, 1);
}

void THelpWindow::ShowContext(int context) {
  browser_->setSource(TopicForContext(context));
  show();
  // show does nothing for a window already visible, so one hidden behind others needs these two
  // calls.
  raise();
  activateWindow();
}

QUrl THelpWindow::CurrentTopic() const { return browser_->source(); }

}  // namespace vantel::help
