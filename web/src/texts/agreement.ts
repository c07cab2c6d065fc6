// The end-user agreement shown by the first-run gate and the About screen. Its version is what
// `eulaAccepted` records; changing the text in substance means a new version.
import type { Language } from "./types";

export const AGREEMENT_VERSION = "1.1";
export const AGREEMENT_DATE = "2026-06-10";

const es = `CONTRATO DE LICENCIA DE USUARIO FINAL
Corvalinth Screen Capture · versión 1.1 · 2026-06-10

1. Qué es este contrato
Este contrato es entre vos y Corvalinth ("nosotros") y regula el uso de Corvalinth Screen Capture (la "app"). Al tocar "Acepto" confirmás que lo leíste y que lo aceptás. Si no estás de acuerdo, tocá "Rechazar y salir" y no uses la app.

2. Licencia
Te damos una licencia personal, no exclusiva e intransferible para instalar y usar la app en los equipos que uses. No podés vender la app, alquilarla ni distribuirla como propia, ni quitarle los avisos de autoría.

3. Tus capturas y tus datos
Las capturas, los textos reconocidos, las preferencias, los flujos y el historial se guardan en tu equipo, en tu carpeta de usuario. La app no manda telemetría ni estadísticas de uso. La app se conecta con otros equipos solo en estos casos:
- para buscar e instalar actualizaciones, consulta el servidor de actualizaciones de Corvalinth; cada paquete se verifica con una firma antes de instalarse;
- cuando vos configurás un servidor de Ollama, un webhook o un flujo que manda datos, la app envía a esa dirección lo que el flujo o el envío indique (por ejemplo la imagen o su texto);
- cuando activás el envío por red local, tu equipo se anuncia en tu red y puede mandar y recibir imágenes mientras esa pestaña está abierta;
- cuando activás el agente (MCP), la app atiende pedidos de programas de tu mismo equipo que tengan tu token.
Lo que mandes a servicios de terceros queda sujeto a las condiciones de esos servicios. Vos sos responsable de lo que captures y compartas: respetá la privacidad de otras personas y los derechos sobre el contenido que aparece en pantalla.

4. Secretos
Los tokens y las cabeceras de autenticación que guardes se almacenan cifrados en tu equipo. Igual, cualquiera con acceso a tu sesión de usuario puede usarlos: cuidá el acceso a tu equipo.

5. Sin garantía
La app se entrega "tal como está", sin garantías de ningún tipo, expresas o implícitas, incluidas las de funcionamiento ininterrumpido, ausencia de errores o aptitud para un fin determinado. Las funciones marcadas como experimentales o beta pueden cambiar o fallar. Hacé copias de lo que te importe.

6. Responsabilidad
En la medida en que la ley lo permita, Corvalinth no responde por daños indirectos, pérdida de datos, lucro cesante ni por el contenido que captures, envíes o recibas con la app. Nada de este contrato limita derechos que la ley de tu país no permita limitar.

7. Actualizaciones y cambios
Podemos publicar versiones nuevas de la app y de este contrato. Si el contrato cambia, la app te lo va a mostrar de nuevo y vas a poder aceptarlo o dejar de usarla.

8. Fin
Podés dejar de usar la app cuando quieras y desinstalarla. Si no cumplís este contrato, la licencia termina.

9. Contacto
Para consultas o problemas, usá la opción "Reportar un problema" en Acerca de.`;

const en = `END-USER LICENSE AGREEMENT
Corvalinth Screen Capture · version 1.1 · 2026-06-10

1. What this agreement is
This agreement is between you and Corvalinth ("we") and governs your use of Corvalinth Screen Capture (the "app"). By pressing "I Agree" you confirm that you have read and accept it. If you do not agree, press "Reject and Quit" and do not use the app.

2. License
We grant you a personal, non-exclusive, non-transferable license to install and use the app on the computers you use. You may not sell, rent or redistribute the app as your own, nor remove its authorship notices.

3. Your captures and your data
Captures, recognised text, preferences, flows and history are kept on your computer, in your user folder. The app sends no telemetry or usage statistics. The app connects to other computers only in these cases:
- to look for and install updates, it contacts Corvalinth's update server; every package is verified against a signature before it is installed;
- when you set up an Ollama server, a webhook or a flow that sends data, the app sends to that address what the flow or the send says (for example the image or its text);
- when you turn on sending over the local network, your computer announces itself on your network and can send and receive images while that tab is open;
- when you turn on the agent (MCP), the app answers requests from programs on this same computer that hold your token.
What you send to third-party services is subject to those services' terms. You are responsible for what you capture and share: respect other people's privacy and the rights in the content shown on your screen.

4. Secrets
The tokens and authentication headers you save are stored encrypted on your computer. Still, anyone with access to your user session can use them: guard access to your computer.

5. No warranty
The app is provided "as is", without warranties of any kind, express or implied, including uninterrupted operation, freedom from errors or fitness for a particular purpose. Features marked experimental or beta may change or fail. Keep copies of what matters to you.

6. Liability
To the extent the law allows, Corvalinth is not liable for indirect damages, data loss, lost profits, or the content you capture, send or receive with the app. Nothing in this agreement limits rights that the law of your country does not allow to be limited.

7. Updates and changes
We may publish new versions of the app and of this agreement. If the agreement changes, the app will show it to you again and you can accept it or stop using the app.

8. Termination
You may stop using the app and uninstall it at any time. If you do not comply with this agreement, the license ends.

9. Contact
For questions or problems, use "Report a problem" in About.`;

export function agreementText(language: Language): string {
  return language === "es" ? es : en;
}
