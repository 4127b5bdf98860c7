#pragma once

#include "importing/Plan.h"

#include <QAbstractTableModel>

namespace quorvel::registration {

// The import's plan as a list: line, code, name, what happens, and why.
class ImportPlanModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum ColumnIndex { Line, Code, Name, Outcome, Notes, ColumnCount };

    explicit ImportPlanModel(QObject *parent = nullptr);

    void setPlan(const importing::Plan &plan);
    void clear();
    // After the write: the rows written say so.
    void markWritten();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // The plan itself (its lists are shared, not copied): a row's texts are
    // made when the view asks for them, so a large sheet costs the view
    // nothing beyond the plan.
    importing::Plan m_plan;
    bool m_written = false;
};

} // namespace quorvel::registration
