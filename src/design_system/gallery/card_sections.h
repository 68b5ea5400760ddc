#pragma once

class QWidget;

// Gallery builders of the cards, outlined texts, the sign-up bar and the chat
// message cards.
namespace design::gallery {

QWidget *buildFreightCardsSection();
QWidget *buildComplaintCardsSection();
QWidget *buildPersonCardsSection();
QWidget *buildNotificationCardsSection();
QWidget *buildWarehouseAndDataCardsSection();
QWidget *buildOutlinedTextsSection();
QWidget *buildSignUpBarSection();
QWidget *buildMessageCardsSection();

} // namespace design::gallery
