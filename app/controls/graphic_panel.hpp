#pragma once
// TGraphicPanel, a decorative panel: a rounded surface, raised, lowered or
// flat, with an optional picture and caption; other controls may sit on it.
// Events: OnClick (press and release of the left button on the panel),
// OnDblClick — e.g. the Keyboard page's selector panel (`UpperKeybClick`).

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace vantel::controls {

class TGraphicPanel : public QWidget {
  Q_OBJECT

 public:
  enum class Bevel { None, Raised, Lowered };
  enum class GraphicMode { Center, Stretch, Tile };

  explicit TGraphicPanel(QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  Bevel BevelStyle() const { return bevel_; }
  void SetBevel(Bevel bevel);
  // Stretch keeps the picture's proportions; a null pixmap removes it.
  void SetGraphic(const QPixmap& graphic, GraphicMode mode = GraphicMode::Center);
  QPixmap Graphic() const { return graphic_; }

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  QSize sizeHint() const override;

 signals:
  void OnClick(vantel::controls::TGraphicPanel* sender);
  void OnDblClick(vantel::controls::TGraphicPanel* sender);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QString caption_;
  Bevel bevel_ = Bevel::Raised;
  QPixmap graphic_;
  GraphicMode mode_ = GraphicMode::Center;
  int tag_ = 0;
  bool pressed_ = false;
};

}  // namespace vantel::controls
