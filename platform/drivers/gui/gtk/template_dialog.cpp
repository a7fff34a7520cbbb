#include <pango/pango.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/drivers/gui/gtk/callback_boundary.h"
#include "platform/drivers/gui/gtk/conversions.h"
#include "platform/drivers/gui/gtk/immediate_button.h"
#include "platform/drivers/gui/gtk/modal_dialogs.h"

namespace platform::gui::gtk {
namespace {

using resources::DialogControl;

// The template's font where it names one, else the theme's. A face that is
// not installed falls back through fontconfig; the base units are measured
// on whatever face is actually used.
PangoFontDescription* dialogFont(GtkWidget* dialog, const resources::Dialog& dialog_template) {
  PangoFontDescription* font =
      pango_font_description_copy(pango_context_get_font_description(gtk_widget_get_pango_context(dialog)));
  if ((dialog_template.style & DS_SETFONT) && !dialog_template.fontName.empty()) {
    pango_font_description_set_family(font, dialog_template.fontName.c_str());
    if (dialog_template.pointSize > 0) {
      pango_font_description_set_size(font, dialog_template.pointSize * PANGO_SCALE);
    }
  }
  return font;
}

DialogBaseUnits measureBaseUnits(GtkWidget* dialog, const PangoFontDescription* font) {
  PangoLayout* layout = gtk_widget_create_pango_layout(dialog, std::string(kAlphabet).c_str());
  pango_layout_set_font_description(layout, font);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  return {std::max(1, averageCharWidthOfAlphabet(width)), std::max(1, height)};
}

void setLabelFont(GtkWidget* label, const PangoFontDescription* font) {
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_font_desc_new(font));
  gtk_label_set_attributes(GTK_LABEL(label), attributes);
  pango_attr_list_unref(attributes);
}

std::string withoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

struct ButtonResponse {
  GtkDialog* dialog;
  int id;
};

void onButtonClicked(GtkButton*, gpointer data) {
  const auto* response = static_cast<ButtonResponse*>(data);
  gtk_dialog_response(response->dialog, response->id);
}

class TemplateDialog {
 public:
  TemplateDialog(GtkWindow* owner, const resources::Dialog& dialog_template)
      : template_(dialog_template), owner_(owner), dialog_(gtk_dialog_new()) {
    GtkWindow* window = dialog_.window();
    gtk_window_set_title(window, template_.caption.c_str());
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_modal(window, TRUE);
    if (owner) gtk_window_set_transient_for(window, owner);
    font_ = dialogFont(dialog_.widget(), template_);
    base_ = measureBaseUnits(dialog_.widget(), font_);
    layOut();
  }
  ~TemplateDialog() { pango_font_description_free(font_); }
  TemplateDialog(const TemplateDialog&) = delete;
  TemplateDialog& operator=(const TemplateDialog&) = delete;

  int run() {
    gtk_widget_show_all(gtk_dialog_get_content_area(dialog_.dialog()));
    place(owner_);
    gtk_widget_show(dialog_.widget());
    if (defaultButton_) gtk_widget_grab_focus(defaultButton_);
    const int response = runModal(dialog_.dialog());
    // Escape, the close button and an answer that ended the dialog otherwise.
    return response == IDOK ? IDOK : IDCANCEL;
  }

 private:
  int px(int units) const { return dialogUnitsToPixelsX(units, base_); }
  int py(int units) const { return dialogUnitsToPixelsY(units, base_); }

  void layOut() {
    GtkWidget* content = gtk_dialog_get_content_area(dialog_.dialog());
    gtk_container_set_border_width(GTK_CONTAINER(content), 0);
    // A GtkLayout, unlike a GtkFixed, asks for no more than its own size:
    // a wrapping label's natural width (its longest line) would widen a
    // GtkFixed and with it the dialog.
    GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
    gtk_widget_set_size_request(layout, px(template_.cx), py(template_.cy));
    gtk_box_pack_start(GTK_BOX(content), layout, TRUE, TRUE, 0);
    for (const DialogControl& control : template_.controls) {
      GtkWidget* widget = makeControl(control);
      gtk_widget_set_size_request(widget, px(control.cx), py(control.cy));
      gtk_layout_put(GTK_LAYOUT(layout), widget, px(control.x), py(control.y));
    }
  }

  GtkWidget* makeControl(const DialogControl& control) {
    if (control.kind == DialogControl::Kind::StaticText) {
      GtkWidget* label = gtk_label_new(withoutCarriageReturns(control.text).c_str());
      const bool centred = control.style & SS_CENTER;
      gtk_label_set_justify(GTK_LABEL(label), centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
      gtk_label_set_xalign(GTK_LABEL(label), centred ? 0.5F : 0.0F);
      gtk_label_set_yalign(GTK_LABEL(label), 0.0F);
      gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
      gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD);
      setLabelFont(label, font_);
      return label;
    }
    GtkWidget* button = newImmediateButton(mnemonicLabel(control.text).c_str());
    setLabelFont(gtk_bin_get_child(GTK_BIN(button)), font_);
    // Only the two answers end the dialog; the template has no handler for others.
    if (control.id == IDOK || control.id == IDCANCEL) {
      responses_.push_back(std::make_unique<ButtonResponse>(ButtonResponse{dialog_.dialog(), control.id}));
      g_signal_connect(button, "clicked", G_CALLBACK(onButtonClicked), responses_.back().get());
    }
    if (control.style & BS_DEFPUSHBUTTON) {
      gtk_widget_set_can_default(button, TRUE);
      gtk_window_set_default(dialog_.window(), button);
      defaultButton_ = button;
    }
    return button;
  }

  // Centred over the owner's own area (or placed relative to it) from the
  // owner's X geometry: GTK's centring reads the owner's allocation, which
  // lags behind a resize that the owner has just had.
  void place(GtkWindow* owner) {
    GdkWindow* ownerWindow = owner ? gtk_widget_get_window(GTK_WIDGET(owner)) : nullptr;
    if (!ownerWindow) {
      gtk_window_set_position(dialog_.window(), GTK_WIN_POS_CENTER);
      return;
    }
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(ownerWindow, &originX, &originY);
    int x = originX + px(template_.x);
    int y = originY + py(template_.y);
    if (template_.x == 0 && template_.y == 0) {
      GtkRequisition size;
      gtk_widget_get_preferred_size(dialog_.widget(), nullptr, &size);
      x = originX + (gdk_window_get_width(ownerWindow) - size.width) / 2;
      y = originY + (gdk_window_get_height(ownerWindow) - size.height) / 2;
    }
    gtk_window_move(dialog_.window(), std::max(0, x), std::max(0, y));
  }

  const resources::Dialog& template_;
  GtkWindow* owner_;
  std::vector<std::unique_ptr<ButtonResponse>> responses_;  // outlive the buttons
  ScopedDialog dialog_;
  PangoFontDescription* font_ = nullptr;
  DialogBaseUnits base_{1, 1};
  GtkWidget* defaultButton_ = nullptr;
};

}  // namespace

int runTemplateDialog(GtkWindow* owner, const resources::Dialog& dialog_template) {
  return TemplateDialog(owner, dialog_template).run();
}

}  // namespace platform::gui::gtk
