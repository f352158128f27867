// IEEE 1284.4 channels over a USB printer's bulk pipes: the session (Init and
// Exit), opening and closing channels, credit in both directions, and data
// reads and writes on one channel.
#pragma once

#include "tavo_usb_multichannel/tavoUSBPrivate.h"

#include <cstdint>

// Packet header: PSID, SSID, length (big-endian, header included), credit, control.
constexpr size_t kMcHeaderSize = 6;
constexpr size_t kMcOffPsid = 0;
constexpr size_t kMcOffSsid = 1;
constexpr size_t kMcOffLength = 2;
constexpr size_t kMcOffCredit = 4;
constexpr size_t kMcOffControl = 5;
// Transaction-channel packets: the command, then a reply's result.
constexpr size_t kMcOffCommand = 6;
constexpr size_t kMcOffResult = 7;

// Commands; a reply carries the command + 0x80.
constexpr uint8_t kMcInit = 0x00;
constexpr uint8_t kMcOpenChannel = 0x01;
constexpr uint8_t kMcCloseChannel = 0x02;
constexpr uint8_t kMcCredit = 0x03;
constexpr uint8_t kMcCreditRequest = 0x04;
constexpr uint8_t kMcExit = 0x08;
constexpr uint8_t kMcError = 0x7F;
constexpr uint8_t kMcReplyBit = 0x80;
constexpr uint8_t kMcRevision = 0x01;

// The system's channels.
constexpr uint8_t kMcChannelJob = 0x10;
constexpr uint8_t kMcChannelManagement = 0x20;
constexpr uint8_t kMcChannelResources = 0x30;
constexpr uint16_t kMcTransactionBufferSize = 32;

// Opens channel `channel` on the handle's printer, starting the session first.
int32_t MultichannelOpen(UsbTransportHandle* handle, uint32_t channel, int64_t timeoutCs);
// Reads exactly *length bytes from the handle's channel.
int32_t MultichannelRead(UsbTransportHandle* handle, uint8_t* buffer, int64_t* length,
                         int64_t timeoutCs);
// Writes all *length bytes on the handle's channel.
int32_t MultichannelWrite(UsbTransportHandle* handle, const uint8_t* data, int64_t* length,
                          int64_t timeoutCs);
// Closes the handle's channel, and the session after the last channel.
int32_t MultichannelClose(UsbTransportHandle* handle);

// Sends Exit and drops the transaction channel.
void LocalExitCommand(UsbDeviceContext* ctx);
// Sends one whole packet through the write hand-over.
int32_t LocalSendPacket(UsbDeviceContext* ctx, const uint8_t* packet, uint16_t length);
// Receives one packet for this side, answering the printer's credit commands on the way.
int32_t LocalReceivePacket(UsbDeviceContext* ctx, uint8_t* buffer, uint16_t* length);
