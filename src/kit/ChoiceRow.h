#pragma once

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

namespace tolvane {

// One segment of a choice row: selected = navy fill, white 12 semibold; otherwise the light fill, slate 12 medium,
// a hairline outline. Radius 12, inset 14 × 8, as wide as its share of the row. Space, Return and Enter press it.
class ChoiceChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChoiceChip(const QString& label, QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_selected = false;
};

// The untyped part of a choice row: chips 8 apart sharing the width equally.
class ChoiceRowBase : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceRowBase(const QStringList& labels, QWidget* parent = nullptr);
    // The chip shown selected, or -1 for none.
    int selectedIndex() const;
    const QList<ChoiceChip*>& chips() const { return m_chips; }
    // Re-reads the value.
    virtual void sync() = 0;

protected:
    // A chip was clicked.
    virtual void choose(int index) = 0;
    void showSelected(int index);

private:
    QList<ChoiceChip*> m_chips;
};

// A segmented choice over `options`: each chip's text is `label(option)`; the chip of the value `get` returns is
// selected (none when that value is not listed); clicking a chip calls `set` with its option, also when it is
// already selected.
template <typename Option>
class ChoiceRow : public ChoiceRowBase {
public:
    ChoiceRow(std::vector<Option> options, const std::function<QString(Option)>& label, std::function<Option()> get,
              std::function<void(Option)> set, QWidget* parent = nullptr)
        : ChoiceRowBase(labelsOf(options, label), parent), m_options(std::move(options)), m_get(std::move(get)),
          m_set(std::move(set))
    {
        sync();
    }

    void sync() override
    {
        const Option current = m_get();
        int index = -1;
        for (size_t i = 0; i < m_options.size(); ++i) {
            if (m_options[i] == current)
                index = int(i);
        }
        showSelected(index);
    }

protected:
    void choose(int index) override
    {
        m_set(m_options[size_t(index)]);
        sync();
    }

private:
    static QStringList labelsOf(const std::vector<Option>& options, const std::function<QString(Option)>& label)
    {
        QStringList labels;
        for (const Option& option : options)
            labels << label(option);
        return labels;
    }

    std::vector<Option> m_options;
    std::function<Option()> m_get;
    std::function<void(Option)> m_set;
};

} // namespace tolvane
