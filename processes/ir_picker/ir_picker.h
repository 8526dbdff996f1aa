#pragma once
// The impulse-response picker of the Convolution card: a browse button, the WAV files of
// the chosen file's folder in a combo box with arrows that step through them (wrapping at
// both ends) and an information line. It says which file is chosen (`ir_changed`); what
// the file holds is the card's business. GUI thread only.

#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace pellisar {

inline constexpr int IR_ARROW_W = 26;

class IrPicker : public QWidget {
    Q_OBJECT
public:
    // `start_folder` is where the file dialog starts (empty: the home folder); the list
    // starts empty.
    explicit IrPicker(const QString& start_folder, QWidget* parent = nullptr);

    // Lists the WAV files of `path`'s folder (sorted by plain character order) and
    // selects `path`, or the first of them when `path` is not among them (a file of
    // another kind chosen through "All Files"), then reports the choice once. A folder
    // that cannot be listed lists `path` alone when it is a WAV file; a path with a WAV
    // name that is not a regular file (a FIFO) is listed among the folder's files, so
    // that its reader refuses it. With nothing to select, nothing is reported and the
    // information line says no response is chosen.
    void load_folder_of(const QString& path);
    // The folder joined with the chosen name; empty when either is empty.
    QString current_path() const;
    void set_info(const QString& text);

    // For tests and the card.
    QString folder() const { return _folder; }
    QStringList names() const;
    QComboBox* combo() const { return _combo; }
    QPushButton* previous_button() const { return _previous; }
    QPushButton* next_button() const { return _next; }
    QLabel* info_label() const { return _info; }

signals:
    void ir_changed(const QString& path);

private:
    void _browse();
    void _step(int delta);
    void _pick();

    QString _folder;
    bool _refilling = false;
    QPushButton* _browse_button = nullptr;
    QPushButton* _previous = nullptr;
    QPushButton* _next = nullptr;
    QComboBox* _combo = nullptr;
    QLabel* _info = nullptr;
};

}  // namespace pellisar
