/*
 * Fills the new-freight and new-warehouse dialogs by setting text into each named control's text
 * controller, one fixed value per control in list order, so a test can start from a form meant to
 * pass its checks and change only the field it tests. Nothing is validated or submitted here.
 */
#pragma once

// The new-freight and new-warehouse forms filled with values that pass
// every check, as a user would type them.

#include "app/modules/home/submodules/freight/pages/new_freight_dialog.h"
#include "app/modules/home/submodules/warehouses/pages/new_warehouse_dialog.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"

#include <initializer_list>
#include <utility>

namespace home_testing {

// Dates from 10/03/2030: the form's "today" must not be later.
inline void fillValidFreight(NewFreightDialog *dialog) {
    using new_freight::Control;
    // The loading end date and hour come after the start, and the delivery comes after the loading
    // ends.
    const std::initializer_list<std::pair<Control, const char *>> values = {
        {Control::Cep, "01.310-100"},         {Control::Logradouro, "Avenida Paulista"}, {Control::Numero, "1000"},
        {Control::Bairro, "Bela Vista"},      {Control::Cidade, "São Paulo"},            {Control::Uf, "SP"},
        {Control::Latitude, "-23.5629"},      {Control::Longitude, "-46.6544"},
        {Control::LoadingStartDate, "10/03/2030"}, {Control::LoadingEndDate, "11/03/2030"},
        {Control::LoadingStartHour, "12:30"}, {Control::LoadingEndHour, "13:00"},
        {Control::DeliveryDate, "15/03/2030"}, {Control::DeliveryHour, "18:00"}, {Control::Tara, "1500"},
        {Control::Price, "R$ 2.500,00"}};
    // fromUtf8 is needed because the literals hold accented letters; setText replaces any text
    // already in the field.
    for (const auto &[c, text] : values) dialog->text(c)->setText(QString::fromUtf8(text));
}

inline void fillValidWarehouse(NewWarehouseDialog *dialog) {
    using F = NewWarehouseDialog::Field;
    const std::initializer_list<std::pair<F, const char *>> values = {
        {F::Apelido, "Galpão Central"}, {F::Cep, "80.010-000"}, {F::Logradouro, "Rua XV de Novembro"},
        {F::Numero, "1500"},            {F::Complemento, "Doca 2"}, {F::Bairro, "Centro"}, {F::Cidade, "Curitiba"},
        {F::Estado, "PR"},              {F::Latitude, "-25.4284"},  {F::Longitude, "-49.2733"}};
    // The warehouse values go in the same way, including the optional Complemento.
    for (const auto &[f, text] : values) dialog->text(f)->setText(QString::fromUtf8(text));
}

} // namespace home_testing
