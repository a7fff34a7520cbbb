// The dialogs' push buttons answer keyboard activation within the call that
// activates them, on an X server of this test's own: no quarter second of
// looking pressed before the dialog hears of it.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/drivers/gui/gtk/immediate_button.h"
#include "tests/platform/drivers/gui/gtk/in_process_gtk.h"

namespace {

using platform::gui::gtk::addImmediateButton;

class ImmediateButton : public gtk_test::InProcessGtk {
 protected:
  void SetUp() override {
    dialog_ = gtk_dialog_new();
    g_signal_connect(dialog_, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer answers) {
                       static_cast<std::vector<int>*>(answers)->push_back(response);
                     }),
                     &answers_);
  }
  void TearDown() override { gtk_widget_destroy(dialog_); }

  GtkWidget* dialog_ = nullptr;
  std::vector<int> answers_;
};

TEST_F(ImmediateButton, ActivationAnswersBeforeTheCallReturns) {
  GtkWidget* open = addImmediateButton(GTK_DIALOG(dialog_), "_Open", GTK_RESPONSE_ACCEPT);
  GtkWidget* cancel = addImmediateButton(GTK_DIALOG(dialog_), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_ACCEPT);
  gtk_widget_show(dialog_);

  // Return in an entry that activates the default, then Return or Space on
  // a focused button: each reaches the dialog at once.
  EXPECT_TRUE(gtk_window_activate_default(GTK_WINDOW(dialog_)));
  EXPECT_TRUE(gtk_widget_activate(cancel));
  EXPECT_EQ(answers_, (std::vector<int>{GTK_RESPONSE_ACCEPT, GTK_RESPONSE_CANCEL}));

  // A button that cannot be pressed answers nothing.
  gtk_widget_set_sensitive(open, FALSE);
  gtk_widget_activate(open);
  EXPECT_EQ(answers_.size(), 2U);
}

TEST_F(ImmediateButton, MnemonicAndClickStillAnswerOnce) {
  GtkWidget* open = addImmediateButton(GTK_DIALOG(dialog_), "_Open", GTK_RESPONSE_ACCEPT);
  gtk_widget_show(dialog_);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(open)), "_Open");
  EXPECT_TRUE(gtk_button_get_use_underline(GTK_BUTTON(open)));
  gtk_widget_mnemonic_activate(open, FALSE);
  gtk_button_clicked(GTK_BUTTON(open));
  EXPECT_EQ(answers_, (std::vector<int>{GTK_RESPONSE_ACCEPT, GTK_RESPONSE_ACCEPT}));
}

}  // namespace
